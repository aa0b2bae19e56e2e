// The caller's floating-point environment, read in this one place: the
// control registers (MXCSR on x86, FPCR and FPSR on aarch64) are read and
// written nowhere else in the library, and the walks ask the questions
// below instead. A call leaves every mode as it found it; the status flags
// it raises are added to the caller's, never cleared.
#ifndef PLOVRIN_PLATFORM_FLOAT_ENVIRONMENT_H
#define PLOVRIN_PLATFORM_FLOAT_ENVIRONMENT_H

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Internal to each including file, as the lanes are: the copies of the walks
// built for different instruction sets share no inline function.
namespace plovrin {
namespace {

// The default environment: round to nearest, denormals neither flushed nor
// treated as zero. There a sum that starts at +0.0 never becomes -0.0 (an
// exact zero rounds to +0.0 and no addition underflows), so adding +0.0
// leaves any sum unchanged, which the mixed walks use (docs/design.md, "Why
// the fast walks are exact"). MXCSR on every x86 processor with SSE2;
// elsewhere the environment is never taken to be the default.
inline bool default_environment() {
#if defined(__SSE2__)
    const unsigned rounding = 0x6000u, flush_to_zero = 0x8000u, denormals_are_zero = 0x0040u;
    return (_mm_getcsr() & (rounding | flush_to_zero | denormals_are_zero)) == 0;
#else
    return false;
#endif
}

// What the environment lets the walks promise about their NaN results
// (lanes/lane_arithmetic.h gives each processor's rule):
//   - x86-64: nothing in MXCSR changes which NaN an operation yields, so
//     the walks' NaN results are always exact.
//   - aarch64: with FPCR.DN (every NaN result becomes the default NaN) or
//     FPCR.AH (other NaN rules) set, nothing is promised. Otherwise every
//     NaN result is exact unless an invalid operation gave the positive
//     default NaN somewhere, which the invalid-operation flag tells: the
//     walk clears it on entry (walk_flags) and gives the caller back its
//     own flags together with those the walk raised.
//   - elsewhere: nothing is promised.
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

// Held for the whole of a walk.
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

}  // namespace
}  // namespace plovrin

#endif  // PLOVRIN_PLATFORM_FLOAT_ENVIRONMENT_H
