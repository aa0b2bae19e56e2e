// The three ways of measuring as the tests and the bench name them, and the
// selector values that choose each.
#ifndef PLOVRIN_TESTS_MEASURES_H
#define PLOVRIN_TESTS_MEASURES_H

#include <cstdint>

#include "plovrin.h"

namespace plovrin_test {

enum class measure { euclidean, manhattan, mixed };

inline constexpr measure all_measures[] = {measure::euclidean, measure::manhattan, measure::mixed};

inline const char* name_of(measure m) {
    switch (m) {
        case measure::euclidean:
            return "euclidean";
        case measure::manhattan:
            return "manhattan";
        case measure::mixed:
            return "mixed";
    }
    return "?";
}

inline std::int32_t mode_of(measure m) {
    return m == measure::mixed ? PLOVRIN_MIXED_MODE : PLOVRIN_METRIC_MODE;
}

// In mixed mode the metric is not read; Manhattan stands there.
inline std::int32_t metric_of(measure m) {
    return m == measure::euclidean ? PLOVRIN_EUCLIDEAN : PLOVRIN_MANHATTAN;
}

}  // namespace plovrin_test

#endif
