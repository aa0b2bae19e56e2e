// What the processor's floating-point environment lets the fast walks
// promise about their NaN results (lane_arithmetic.h explains the rules).
//   - x86-64: nothing in MXCSR changes which NaN an operation yields, so
//     the walks' NaN results are always exact.
//   - aarch64: with FPCR.DN (every NaN result becomes the default NaN) or
//     FPCR.AH (other NaN rules) set, nothing is promised. Otherwise every
//     NaN result is exact unless an invalid operation gave the positive
//     default NaN somewhere, which the invalid-operation flag tells: the
//     walk clears it on entry (walk_flags) and gives the caller back its
//     own flags together with those the walk raised.
//   - elsewhere: nothing is promised.
#ifndef PLOVRIN_NAN_ENVIRONMENT_H
#define PLOVRIN_NAN_ENVIRONMENT_H

#include <cstdint>

namespace plovrin {

enum class walk_nans {
    exact,
    default_nan_suspect,  // a result that is the positive default NaN may be wrong
    unknown,              // any NaN result may be wrong
};

#if defined(__aarch64__)

inline constexpr std::uint64_t fpcr_alternate_handling = std::uint64_t{1} << 1;
inline constexpr std::uint64_t fpcr_default_nan = std::uint64_t{1} << 25;
inline constexpr std::uint64_t fpsr_invalid = std::uint64_t{1} << 0;

inline std::uint64_t read_fpsr() {
    std::uint64_t v;
    __asm__ volatile("mrs %0, fpsr" : "=r"(v) : : "memory");
    return v;
}

inline void write_fpsr(std::uint64_t v) { __asm__ volatile("msr fpsr, %0" : : "r"(v) : "memory"); }

inline walk_nans nans_of_walk() {
    std::uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    if ((fpcr & (fpcr_alternate_handling | fpcr_default_nan)) != 0) return walk_nans::unknown;
    return (read_fpsr() & fpsr_invalid) != 0 ? walk_nans::default_nan_suspect : walk_nans::exact;
}

class walk_flags {
public:
    walk_flags() : saved_(read_fpsr()) { write_fpsr(saved_ & ~fpsr_invalid); }
    ~walk_flags() { write_fpsr(read_fpsr() | saved_); }
    walk_flags(const walk_flags&) = delete;
    walk_flags& operator=(const walk_flags&) = delete;

private:
    std::uint64_t saved_;
};

#else

#if defined(__x86_64__)
inline walk_nans nans_of_walk() { return walk_nans::exact; }
#else
inline walk_nans nans_of_walk() { return walk_nans::unknown; }
#endif

class walk_flags {};

#endif

}  // namespace plovrin

#endif  // PLOVRIN_NAN_ENVIRONMENT_H
