// The K rows nearest to the reference row, ascending, ties in file order;
// rows whose result is the undefined marker or NaN are never nearest, and
// are counted for a note.
#include <algorithm>
#include <cmath>

#include "tasks/streaming.h"

namespace plovrin::tool {

namespace {

struct Candidate {
    double value;
    std::uint64_t row;
    std::string name;
};

bool before(const Candidate& a, const Candidate& b) {
    return a.value < b.value || (a.value == b.value && a.row < b.row);
}

}  // namespace

bool Job::nearest(Output& output, std::string& error) {
    // The best so far, a heap with the worst of them on top.
    std::vector<Candidate> best;
    const std::size_t k_best =
        static_cast<std::size_t>(std::min<std::uint64_t>(s_.nearest, SIZE_MAX));
    const auto row = [&](const csv::RowChunk& c, std::size_t r, double v) {
        if (std::isnan(v)) {
            ++left_out_nan_;
            return;
        }
        if (v == PLOVRIN_UNDEFINED) {
            ++left_out_undefined_;
            return;
        }
        const Candidate next{v, c.first_row + r, {}};
        if (best.size() == k_best && !before(next, best.front())) return;
        Candidate kept = next;
        append_name(kept.name, c, r);
        if (best.size() == k_best) {
            std::pop_heap(best.begin(), best.end(), before);
            best.back() = std::move(kept);
        } else {
            best.push_back(std::move(kept));
        }
        std::push_heap(best.begin(), best.end(), before);
    };
    if (!stream_results(
            row, [] { return true; }, error))
        return false;
    nearest_done_ = true;
    std::sort_heap(best.begin(), best.end(), before);
    std::string& out = output.text();
    for (const Candidate& c : best) {
        out += c.name;
        append_result(out, c.value, s_.bits);
        if (!written(output.maybe_flush(), error)) return false;
    }
    return written(output.flush(), error);
}

}  // namespace plovrin::tool
