/*
 * Puts a type code into words; the range test makes zero and negative codes asymmetric binary.
 */
#include "csv/column_type.h"

namespace plovrin::csv {

const char* kind_name(std::int32_t code) {
    if (code == PLOVRIN_SYMMETRIC_BINARY) return "symmetric binary";
    if (code <= PLOVRIN_ASYMMETRIC_BINARY) return "asymmetric binary";
    if (is_nominal(code)) return "nominal";
    return "quantitative";
}

}  // namespace plovrin::csv
