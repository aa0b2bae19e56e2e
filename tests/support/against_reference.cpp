/*
 * Both sides of a comparison go through the same template, run(), which builds a guarded output
 * buffer, presets errno, hands the case's pointers to the callable it is given and gathers what
 * the call left behind in a Result. The two entry points differ only in that callable. Because
 * both start from identical fillers and the same errno, difference() can compare the two Results
 * bit for bit.
 */
#include "against_reference.h"

#include <cerrno>
#include <cstddef>
#include <sstream>

#include "bits.h"
#include "library.h"
#include "plovrin.h"
#include "reference/reference.h"

namespace plovrin_test {

namespace {

constexpr std::size_t kGuard = 4;

// Old contents of the output: signalling NaNs, a different one per element.
double filler(std::size_t k) { return from_bits(0x7FF4000000000000u | (k + 1)); }

// The test comes before the cast because a negative nobs would otherwise become a huge size. For
// nobs 5 there are 4 slots; for 1, 0 or less there are none.
std::size_t slot_count(const RandomCase& c) {
    return c.nobs > 1 ? static_cast<std::size_t>(c.nobs) - 1 : 0;
}

struct Arguments {
    const double* data;
    const double* weights;
    const std::int32_t* vartype;
    const std::int32_t* metric;
};

// Weights and type codes go null together: when the case has no weights, or when null_unread is
// set outside mixed mode. In mixed mode null_unread nulls the metric instead. The pointers refer
// into c, which must outlive them.
Arguments arguments(const RandomCase& c) {
    const bool mixed = c.mode == PLOVRIN_MIXED_MODE;
    const bool null_weights = c.weights.empty() || (c.null_unread && !mixed);
    return {c.data.empty() && c.null_unread ? nullptr : c.data.data(),
            null_weights ? nullptr : c.weights.data(), null_weights ? nullptr : c.vartype.data(),
            c.null_unread && mixed ? nullptr : &c.metric};
}

// Compares patterns, since == would call a NaN different from itself and -0.0 equal to 0.0.
bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (bits(x[k]) != bits(y[k])) return false;
    }
    return true;
}

template <typename Call>
Result run(const RandomCase& c, int errno_before, Call&& call) {
    const std::size_t n = slot_count(c);
    std::vector<double> buffer(kGuard + n + kGuard);
    // A slot the call skips keeps its filler, so one side skipping a slot that the other writes
    // shows up as a difference.
    for (std::size_t k = 0; k < buffer.size(); ++k) buffer[k] = filler(k);
    const RandomCase before = c;
    // Set after the copies above, whose allocations may change errno, and read back straight after
    // the call, before push_back can.
    errno = errno_before;
    call(arguments(c), buffer.data() + kGuard);
    Result r;
    r.error = errno;
    r.inputs_untouched = same_bits(before.data, c.data) && same_bits(before.weights, c.weights) &&
                         before.vartype == c.vartype;
    for (std::size_t k = 0; k < n; ++k) r.slots.push_back(bits(buffer[kGuard + k]));
    for (std::size_t k = 0; k < buffer.size(); ++k) {
        if (k >= kGuard && k < kGuard + n) continue;
        if (bits(buffer[k]) != bits(filler(k))) r.outside_untouched = false;
    }
    return r;
}

}  // namespace

Result run_library(const RandomCase& c, int errno_before) {
    // Loading the library on first use may set errno: load it before run() sets it.
    const cldaisy_fn routine = cldaisy();
    return run(c, errno_before, [&](const Arguments& a, double* dissim) {
        // Positions 4, 6 and 10 get addresses that must never be used.
        routine(&c.nobs, &c.nvar, a.data, reinterpret_cast<const void*>(0x4), a.weights,
                reinterpret_cast<const void*>(~std::uintptr_t{0}), &c.mode, a.vartype, a.metric,
                reinterpret_cast<const void*>(0xDEAD), dissim);
    });
}

Result run_reference(const RandomCase& c, int errno_before) {
    return run(c, errno_before, [&](const Arguments& a, double* dissim) {
        plovrin_reference::cldaisy(&c.nobs, &c.nvar, a.data, a.weights, &c.mode, a.vartype,
                                   a.metric, dissim);
    });
}

std::string difference(const Result& library, const Result& reference) {
    std::ostringstream out;
    if (!library.outside_untouched) out << "wrote outside slots 1..nobs-1; ";
    if (!library.inputs_untouched) out << "wrote to its inputs; ";
    if (library.error != reference.error) {
        out << "errno " << library.error << ", expected " << reference.error << "; ";
    }
    if (library.slots.size() != reference.slots.size()) {
        // Returns early because the loop below indexes both vectors by the library's size.
        out << library.slots.size() << " slots, expected " << reference.slots.size();
        return out.str();
    }
    for (std::size_t k = 0; k < library.slots.size(); ++k) {
        if (library.slots[k] != reference.slots[k]) {
            out << "slot " << k + 1 << " is " << hex(library.slots[k]) << ", expected "
                << hex(reference.slots[k]);
            break;
        }
    }
    return out.str();
}

std::string describe(const RandomCase& c) {
    std::ostringstream out;
    out << "nobs " << c.nobs << ", nvar " << c.nvar << ", mode " << c.mode << ", metric "
        << c.metric << (c.null_unread ? ", unread arrays null" : "");
    return out.str();
}

}  // namespace plovrin_test
