/*
 * Lays row-major rows out column by column behind the reference row and makes a single call of the
 * routine, which writes straight into the caller's results.
 */
#include "library_call.h"

namespace plovrin::tool {

void LibraryCall::compare(const double* reference, const double* rows, std::size_t count, std::size_t skip,
                          std::vector<double>& buffer, std::vector<double>& results) const {
    const std::size_t others = count - (skip < count ? 1 : 0);
    const std::size_t nobs = others + 1;
    results.resize(others);
    if (others == 0) return;
    buffer.resize(nobs * columns);
    for (std::size_t j = 0; j < columns; ++j) {
        double* column = buffer.data() + j * nobs;
        column[0] = reference[j];
        // Counts the rows kept, so a skipped row leaves no gap: with count 4 and skip 1, rows 0, 2
        // and 3 land at 1, 2 and 3.
        std::size_t at = 1;
        for (std::size_t r = 0; r < count; ++r) {
            if (r != skip) column[at++] = rows[r * columns + j];
        }
    }
    const auto n = static_cast<std::int32_t>(nobs), p = static_cast<std::int32_t>(columns);
    cldaisy(&n, &p, buffer.data(), nullptr, weights.data(), nullptr, &mode, types.data(), &metric, nullptr,
            results.data());
}

}  // namespace plovrin::tool
