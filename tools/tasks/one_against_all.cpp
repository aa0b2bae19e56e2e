// Every row against the reference row, in file order.
#include "tasks/streaming.h"

namespace plovrin::tool {

bool Job::one_against_all(Output& output, std::string& error) {
    std::string& out = output.text();
    std::vector<double> results;
    const auto chunk = [&](const csv::RowChunk& c) {
        against_reference(c, results);
        const std::size_t skip = skip_in(c);
        // results has no entry for the reference row, so at falls one behind r once that row is
        // passed: with skip 1 in a chunk of 3 rows, rows 0 and 2 take results[0] and results[1].
        std::size_t at = 0;
        for (std::size_t r = 0; r < c.rows; ++r) {
            if (r == skip) continue;
            const double value = results[at++];
            append_name(out, c, r);
            append_result(out, value, s_.bits);
            undefined_ += value == PLOVRIN_UNDEFINED;
        }
        results_ += at;
        return written(output.maybe_flush(), error);
    };
    // The last flush is reached only when the whole table has streamed without an error.
    return stream_chunks(chunk, error) && written(output.flush(), error);
}

}  // namespace plovrin::tool
