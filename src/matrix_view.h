// The matrix a walk works on, as cldaisy_ received it.
#ifndef PLOVRIN_MATRIX_VIEW_H
#define PLOVRIN_MATRIX_VIEW_H

#include <cstdint>

namespace plovrin {

// nobs >= 2 and nvar >= 1: the entry point handles every other size itself.
// Column-major: variable j of observation row i (both from 0) is
// data[i + j * nobs], the offset formed in 64 bits.
struct matrix_view {
    std::int32_t nobs;
    std::int32_t nvar;
    const double* data;
};

}  // namespace plovrin

#endif  // PLOVRIN_MATRIX_VIEW_H
