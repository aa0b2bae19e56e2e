// The walks cldaisy_ calls: the fastest copy the processor supports.
#ifndef PLOVRIN_INSTRUCTION_SET_DISPATCH_H
#define PLOVRIN_INSTRUCTION_SET_DISPATCH_H

#include <cstdint>

#include "exact_handoff.h"

namespace plovrin {

void metric_walk(const matrix_view& m, bool euclidean, double* dissim);
void mixed_walk(const matrix_view& m, const double* weights, const std::int32_t* vartype,
                double* dissim);

}  // namespace plovrin

#endif  // PLOVRIN_INSTRUCTION_SET_DISPATCH_H
