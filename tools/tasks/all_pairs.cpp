// Every pair of rows, as a square CSV table. The table is held in memory;
// entry (i, j) for i < j has the bits of one call with row i as the
// reference, so where both rows hold a NaN in the deciding variable it
// carries the earlier row's NaN, and entry (j, i) is the same value.
//
// The rows are taken in bands, and the loop library computes a band's rows
// against every later row. The results are formed as text in tiles: a tile
// is the band's rows against a few later rows j, small enough to stay in
// the cache. Each result is formed once, in its row's part of the tile (the
// row's line right of the diagonal); the tile's text is then copied in the
// order of its columns into a piece kept for the lines j (their entries left
// of the diagonal), made to the size of the tile's text. The pieces hold
// about a quarter of the square at the most; a band's pieces are freed as
// soon as its lines are written.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "output/number_text.h"
#include "output/progress.h"
#include "platform/huge_pages.h"
#include "tasks/job.h"
#include "threads/run_parallel.h"

namespace plovrin::tool {

namespace {

// Text with room for the whole words that the number conversion and the
// copies below store past its end.
struct Text {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    // Room for `size` bytes and the words past them; the text is lost.
    char* reserve(std::size_t size) {
        if (capacity < size + number_room) {
            bytes.reset();
            capacity = size + number_room;
            bytes.reset(new char[capacity]);
        }
        return bytes.get();
    }
};

// The later rows of a tile, at most this many: the text of a band's rows
// against them stays in the cache while it is copied.
constexpr std::size_t tile_width = 64;

// The band's rows against later rows first..last: the upper parts of the
// rows' lines, row k's entries (i0 + k, j) for j > i0 + k end to end from
// starts[k]. `bounds` holds, row by row, where the row starts and where
// each of its entries ends; cursors[k] points at the bound where row k's
// next entry to copy starts.
struct Tile {
    std::size_t first = 0, last = 0;
    std::uint64_t undefined = 0;  // its results that are the marker
    Text text;
    std::vector<std::uint32_t> starts, bounds;
    std::vector<const std::uint32_t*> cursors;
};

// The lines first..last's entries of one band, left of their diagonal:
// line l's ends at ends[l - first].
struct Piece {
    std::size_t first = 0, last = 0;
    const char* text = nullptr;
    std::vector<std::uint32_t> ends;
};

// The storage of the pieces: pages of one size, carved from huge blocks.
// The pieces for the lines of one band fill pages of their own, which are
// all free again once those lines are written, so a page is left part
// empty for each band at the most.
class PiecePages {
  public:
    // Pages for pieces of up to `largest` bytes: twice as large at least,
    // so that the end of a page left empty is less than a piece.
    explicit PiecePages(std::size_t largest) : page_(std::size_t{1} << 16) {
        while (page_ < 2 * largest) page_ *= 2;
        block_ = std::max(page_, platform::huge_page_size);
    }
    ~PiecePages() {
        for (void* block : blocks_) platform::release_huge(block, block_);
    }
    PiecePages(const PiecePages&) = delete;
    PiecePages& operator=(const PiecePages&) = delete;

    // Room for `size` bytes among the pages of band s; safe on several
    // threads at once.
    char* take(std::size_t s, std::size_t size) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (bands_.size() <= s) bands_.resize(s + 1);
        Band& band = bands_[s];
        if (band.pages.empty() || band.used + size > page_) {
            if (free_.empty()) {
                blocks_.reserve(blocks_.size() + 1);
                char* block = static_cast<char*>(platform::allocate_huge(block_));
                blocks_.push_back(block);
                for (std::size_t at = 0; at < block_; at += page_) free_.push_back(block + at);
            }
            band.pages.push_back(free_.back());
            free_.pop_back();
            band.used = 0;
        }
        char* room = band.pages.back() + band.used;
        band.used += (size + 63) & ~std::size_t{63};
        return room;
    }
    // After band s's lines are written.
    void free_band(std::size_t s) {
        if (s >= bands_.size()) return;
        free_.insert(free_.end(), bands_[s].pages.begin(), bands_[s].pages.end());
        bands_[s] = Band();
    }

  private:
    struct Band {
        std::vector<char*> pages;
        std::size_t used = 0;  // of the last page
    };
    std::size_t page_, block_;
    std::mutex mutex_;
    std::vector<void*> blocks_;
    std::vector<char*> free_;
    std::vector<Band> bands_;
};

// Entries are at most 25 bytes: copied 32 at a time, the excess written
// over by the next entries or left in the room past the text.
constexpr std::size_t copy_width = 32;
static_assert(1 + max_number_length <= copy_width && copy_width <= number_room);

}  // namespace

bool Job::all_pairs(Output& output, std::string& error) {
    std::vector<double> table;  // row-major
    csv::TextList labels;
    Round round;
    for (;;) {
        if (!reader_->next_round(s_.threads, s_.threads, levels_, round.chunks, error))
            return false;
        if (round.chunks.empty()) break;
        for (const csv::RowChunk& c : round.chunks) {
            table.insert(table.end(), c.values.begin(), c.values.end());
            for (std::size_t r = 0; r < c.labels.size(); ++r) labels.push_back(c.labels[r]);
        }
    }
    const std::size_t n = static_cast<std::size_t>(reader_->rows());
    if (n == 0) {
        error = input_.name() + ": no data rows";
        return false;
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) {
        error =
            input_.name() + ": more than " + std::to_string(INT32_MAX) + " rows for --all-pairs";
        return false;
    }
    const std::size_t p = measure_.columns;
    const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
    Progress progress(pairs, std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs"));

    const char d = ',';
    const auto name = [&](std::string& out, std::size_t i) {
        if (labels.empty()) {
            out += std::to_string(i + 1);
        } else {
            append_csv_cell(out, labels[i], d);
        }
    };
    std::string& out = output.text();
    append_csv_cell(out, reader_->layout().label_name, d);
    for (std::size_t i = 0; i < n; ++i) {
        out += d;
        name(out, i);
    }
    out += '\n';
    char diagonal_text[numbers_room(1)];
    const double zero = 0.0;  // no call compares a row with itself
    const std::string diagonal(diagonal_text, write_numbers(diagonal_text, &zero, 1, d, s_.bits));

    // Bands of results of about 4 MiB, with a few rows for each thread.
    const unsigned threads = s_.threads;
    const std::size_t band =
        std::max<std::size_t>(4 * threads, std::min<std::size_t>(256, (std::size_t{1} << 19) / n));
    const std::size_t bands = (n + band - 1) / band;
    // pieces[s]: the pieces of every band so far for the lines of band s.
    std::vector<std::vector<Piece>> pieces(bands);
    // A tile's text is at most its entries' room; its piece is as long.
    PiecePages storage(numbers_room(band * tile_width) + copy_width);
    std::vector<Tile> tiles;  // the band's, kept for their storage
    std::string names;        // of the band's lines
    std::vector<std::size_t> name_ends(band);
    std::vector<platform::Span> spans;
    std::vector<double> results;
    const plovrin_loops_measure m = measure_.loops();
    plovrin_loops_run run = measure_.run();
    for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t i0 = b * band, i1 = std::min(n, i0 + band), later = n - i0 - 1;
        // Rows i0..i1 against rows i0 + 1..n: row i's entries for j > i are
        // results (i - i0) * later + (j - i0 - 1).
        if (later > 0) {
            results.resize((i1 - i0) * later);
            const plovrin_loops_table queries = row_major(table.data() + i0 * p, i1 - i0, p);
            const plovrin_loops_table others = row_major(table.data() + (i0 + 1) * p, later, p);
            check(plovrin_loops_against_queries(&m, &queries, &others, results.data(),
                                                static_cast<std::int64_t>(later), &run));
        }
        // Tiles of the lines j > i0, none across the end of a band, so that
        // each piece serves the lines of one band.
        std::size_t count = 0;
        for (std::size_t s = b; s < bands; ++s) {
            const std::size_t last = std::min(n, (s + 1) * band);
            for (std::size_t j = std::max(s * band, i0 + 1); j < last; j += tile_width) {
                if (tiles.size() == count) tiles.emplace_back();
                tiles[count].first = j;
                tiles[count++].last = std::min(last, j + tile_width);
            }
        }
        std::vector<Piece> made(count);
        run_parallel(count, threads, [&](std::size_t t) {
            Tile& tile = tiles[t];
            const std::size_t first = tile.first, last = tile.last, rows = std::min(i1, last) - i0;
            // Row k's entries, for j from max(first, i0 + k + 1).
            tile.starts.resize(rows + 1);
            tile.bounds.resize(rows * (last - first + 1));
            tile.cursors.resize(rows);
            char* const text = tile.text.reserve(rows * (last - first) * (1 + max_number_length));
            std::size_t at = 0;
            std::uint32_t* bounds = tile.bounds.data();
            // The tiles hold each result once: each counts the marker among
            // the values it writes, while they are in cache.
            tile.undefined = 0;
            for (std::size_t k = 0; k < rows; ++k) {
                const std::size_t j = std::max(first, i0 + k + 1), width = last - j;
                tile.starts[k] = bounds[0] = static_cast<std::uint32_t>(at);
                tile.cursors[k] = bounds;
                const double* values = results.data() + k * later + (j - i0 - 1);
                tile.undefined += static_cast<std::uint64_t>(
                    std::count(values, values + width, PLOVRIN_UNDEFINED));
                at = static_cast<std::size_t>(
                    write_numbers(text + at, values, width, d, s_.bits, bounds + 1) - text);
                for (std::size_t e = 1; e <= width; ++e) bounds[e] += bounds[0];
                bounds += width + 1;
            }
            tile.starts[rows] = static_cast<std::uint32_t>(at);

            // Column by column: line j's entries are the next ones of rows
            // i0..min(i1, j).
            Piece& piece = made[t];
            piece.first = first;
            piece.last = last;
            piece.ends.resize(last - first);
            char* const pieces_text = storage.take(first / band, at + copy_width);
            piece.text = pieces_text;
            char* to = pieces_text;
            const std::uint32_t** const cursors = tile.cursors.data();
            for (std::size_t j = first; j < last; ++j) {
                // Locals: the copies below could be stores to anything.
                const std::size_t entries_j = std::min(i1, j) - i0;
                for (std::size_t k = 0; k < entries_j; ++k) {
                    const std::uint32_t* const c = cursors[k]++;
                    std::memcpy(to, text + c[0], copy_width);
                    to += c[1] - c[0];
                }
                piece.ends[j - first] = static_cast<std::uint32_t>(to - pieces_text);
            }
        });
        // Each tile's piece to the band of its lines, in the order of the bands.
        for (std::size_t t = 0; t < count; ++t) {
            undefined_ += tiles[t].undefined;
            pieces[tiles[t].first / band].push_back(std::move(made[t]));
        }

        // The band's lines, written from where their text lies.
        names.clear();
        for (std::size_t i = i0; i < i1; ++i) {
            name(names, i);
            name_ends[i - i0] = names.size();
        }
        spans.clear();
        for (std::size_t i = i0; i < i1; ++i) {
            const std::size_t name_start = i == i0 ? 0 : name_ends[i - i0 - 1];
            spans.push_back({names.data() + name_start, name_ends[i - i0] - name_start});
            for (const Piece& piece : pieces[b]) {
                if (i < piece.first || i >= piece.last) continue;
                const std::size_t l = i - piece.first;
                const std::uint32_t a = l == 0 ? 0 : piece.ends[l - 1];
                spans.push_back({piece.text + a, piece.ends[l] - a});
            }
            spans.push_back({diagonal.data(), diagonal.size()});
            for (std::size_t t = 0; t < count; ++t) {
                const Tile& tile = tiles[t];
                if (i + 1 >= tile.last) continue;
                const std::size_t k = i - i0;
                spans.push_back(
                    {tile.text.bytes.get() + tile.starts[k], tile.starts[k + 1] - tile.starts[k]});
            }
            spans.push_back({"\n", 1});
        }
        if (!written(output.write_spans(spans.data(), spans.size()), error)) return false;
        std::vector<Piece>().swap(pieces[b]);
        storage.free_band(b);
        progress.add(static_cast<std::uint64_t>(i1 - i0) * n - (i1 - i0) * (i0 + i1 + 1) / 2);
    }
    progress.finish();
    results_ = pairs;
    result_unit_ = "pairs";
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
