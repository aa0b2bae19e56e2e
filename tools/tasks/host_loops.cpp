#include "tasks/host_loops.h"

#include <algorithm>

#include "threads/run_parallel.h"

namespace plovrin::tool {

void LibraryCall::compare(const double* reference, const double* rows, std::size_t count,
                          std::size_t skip, std::vector<double>& buffer,
                          std::vector<double>& results) const {
    const std::size_t others = count - (skip < count ? 1 : 0);
    const std::size_t nobs = others + 1;
    results.resize(others);
    if (others == 0) return;
    buffer.resize(nobs * columns);
    for (std::size_t j = 0; j < columns; ++j) {
        double* column = buffer.data() + j * nobs;
        column[0] = reference[j];
        std::size_t at = 1;
        for (std::size_t r = 0; r < count; ++r) {
            if (r != skip) column[at++] = rows[r * columns + j];
        }
    }
    const auto n = static_cast<std::int32_t>(nobs), p = static_cast<std::int32_t>(columns);
    cldaisy(&n, &p, buffer.data(), nullptr, weights.data(), nullptr, &mode, types.data(), &metric,
            nullptr, results.data());
}

// The rows are cut into blocks; a thread copies one block into a buffer of
// its own once, puts each earlier row in front of it in turn and makes one
// call for the whole block. The results of a row before the block go
// straight into their place in the triangle.
void LibraryCall::pairs(const std::vector<double>& table, std::size_t n, unsigned threads,
                        std::vector<double>& triangle,
                        const std::function<void(std::uint64_t)>& done) const {
    if (n < 2) return;
    const std::size_t p = columns;
    // Blocks of about 2 MiB, and enough of them to share among threads.
    std::size_t block =
        std::max<std::size_t>(1, (std::size_t{1} << 18) / std::max<std::size_t>(p, 1));
    block = std::min(block, std::max<std::size_t>(64, (n - 1 + 8 * threads - 1) / (8 * threads)));
    block = std::min(block, n - 1);
    const std::size_t blocks = (n - 1 + block - 1) / block;
    run_parallel(blocks, threads, [&](std::size_t k) {
        // The last blocks have the most rows before them: they go first.
        const std::size_t b0 = 1 + (blocks - 1 - k) * block, b1 = std::min(n, b0 + block);
        const std::size_t t = b1 - b0, ld = t + 1;
        std::vector<double> buffer(ld * p), results(t);
        for (std::size_t j = 0; j < p; ++j) {
            for (std::size_t r = 0; r < t; ++r) buffer[j * ld + 1 + r] = table[(b0 + r) * p + j];
        }
        const auto nobs = static_cast<std::int32_t>(ld), nvar = static_cast<std::int32_t>(p);
        std::uint64_t computed = 0;
        for (std::size_t i = 0; i + 1 < b1; ++i) {
            for (std::size_t j = 0; j < p; ++j) buffer[j * ld] = table[i * p + j];
            double* into = i < b0 ? triangle.data() + condensed_index(n, i, b0) : results.data();
            cldaisy(&nobs, &nvar, buffer.data(), nullptr, weights.data(), nullptr, &mode,
                    types.data(), &metric, nullptr, into);
            if (i >= b0) {
                std::copy(
                    results.begin() + static_cast<std::ptrdiff_t>(i + 1 - b0), results.end(),
                    triangle.begin() + static_cast<std::ptrdiff_t>(condensed_index(n, i, i + 1)));
            }
            computed += b1 - std::max(b0, i + 1);
            if (computed >= (1u << 20)) {
                done(computed);
                computed = 0;
            }
        }
        done(computed);
    });
}

}  // namespace plovrin::tool
