// Every row against the reference row, in file order.
#include "tasks/streaming.h"

namespace plovrin::tool {

bool Job::one_against_all(Output& output, std::string& error) {
    std::string& out = output.text();
    const auto row = [&](const csv::RowChunk& c, std::size_t r, double value) {
        append_name(out, c, r);
        append_result(out, value, s_.bits);
        ++results_;
        undefined_ += value == PLOVRIN_UNDEFINED;
    };
    const auto chunk_done = [&] { return written(output.maybe_flush(), error); };
    return stream_results(row, chunk_done, error) && written(output.flush(), error);
}

}  // namespace plovrin::tool
