/*
 * Writes the text to a temporary file, reads it back through InputFile and TableReader, and
 * gathers the chunks of successive rounds into one TableText. An error on the way ends the reading
 * and is handed back in the result, with the file removed once reading was tried.
 */
#include "table_text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plovrin::csv {

TableText read_text(const std::string& text, const LayoutOptions& layout, const CellOptions& cells,
                    const std::vector<ColumnType>& types, std::size_t batch_bytes,
                    std::size_t per_round, unsigned threads) {
    TableText out;
    static int serial = 0;
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/plovrin_table_text_" + std::to_string(getpid()) + "_" +
                             std::to_string(++serial);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        out.error = "cannot write " + path;
        return out;
    }
    platform::InputFile input;
    TableReader reader(input, layout, cells, batch_bytes);
    if (input.open(path, false, out.error) &&
        reader.start(types.empty() ? nullptr : &types, out.error)) {
        out.layout = reader.layout();
        std::vector<ColumnType> each(out.layout.columns);
        // The given types are cycled over the data columns: two types and five columns give types
        // 0, 1, 0, 1, 0. The test for an empty list also keeps the remainder from dividing by
        // zero.
        for (std::size_t j = 0; j < each.size() && !types.empty(); ++j)
            each[j] = types[j % types.size()];
        reader.set_types(each);
        LevelCodes levels;
        std::vector<RowChunk> chunks;
        out.ok = true;
        for (;;) {
            // An error in a later round clears ok but keeps the values and labels of the rounds
            // before it.
            if (!reader.next_round(per_round, threads, levels, chunks, out.error)) {
                out.ok = false;
                break;
            }
            // A round that succeeds without chunks is the end of the table.
            if (chunks.empty()) break;
            for (const RowChunk& c : chunks) {
                for (double v : c.values) {
                    std::uint64_t u;
                    // Bit patterns let NaN and signed zeros be compared exactly.
                    std::memcpy(&u, &v, sizeof u);
                    out.values.push_back(u);
                }
                for (std::size_t r = 0; r < c.labels.size(); ++r)
                    out.labels.emplace_back(c.labels[r]);
            }
        }
        out.rows = reader.rows();
        out.odd_binary = reader.odd_binary();
    }
    std::remove(path.c_str());
    return out;
}

}  // namespace plovrin::csv
