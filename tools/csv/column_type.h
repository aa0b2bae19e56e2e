// The type of a column, as the library's type code, and what the reader
// makes of each code: every code has a meaning (0 and the negative codes are
// asymmetric binary too, and every code above 4 is quantitative), so the
// tool passes any 32-bit code on.
#ifndef PLOVRIN_TOOLS_CSV_COLUMN_TYPE_H
#define PLOVRIN_TOOLS_CSV_COLUMN_TYPE_H

#include <cstdint>
#include <string>

#include "plovrin.h"

namespace plovrin::csv {

// A binary column may name its two values as text: `one` reads as 1 and
// `zero` as 0 (both empty unless named).
struct ColumnType {
    std::int32_t code = PLOVRIN_QUANTITATIVE;
    std::string one, zero;
};

inline bool is_binary(std::int32_t code) { return code <= PLOVRIN_SYMMETRIC_BINARY; }
inline bool is_nominal(std::int32_t code) { return code == PLOVRIN_NOMINAL; }

// The kind of a type code in words, for messages.
const char* kind_name(std::int32_t code);

}  // namespace plovrin::csv

#endif
