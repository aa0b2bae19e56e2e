// Differential fuzz target: one decoded call of the library's cldaisy_ and of
// the tests' literal reference, compared slot by slot as 64-bit patterns,
// together with errno, the floating-point environment, the inputs and the
// memory after the last slot. Any difference aborts with a description of the
// call.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "byte_source.h"
#include "call_decoder.h"
#include "plovrin.h"
#include "reference/reference.h"

namespace {

using plovrin_fuzz::Call;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// What each side's slots hold before the call, so that a slot left unwritten
// shows as a difference; the library's canary follows its last slot.
constexpr std::uint64_t library_unwritten = 0x7FF4DEADBEEF0001u;
constexpr std::uint64_t reference_unwritten = 0x7FF4DEADBEEF0002u;
constexpr std::uint64_t canary = 0xFFF7CA9A27CA9A27u;

// Arguments 4, 6 and 10 point at a page that faults on any access.
const void* unusable_address() {
    static void* const page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    return page;
}

const char* rounding_name(int mode) {
    switch (mode) {
        case FE_UPWARD:
            return "upward";
        case FE_DOWNWARD:
            return "downward";
        case FE_TOWARDZERO:
            return "toward zero";
        default:
            return "to nearest";
    }
}

// MXCSR's denormal bits; elsewhere there are none to set.
unsigned denormal_modes() {
#if defined(__SSE2__)
    return _mm_getcsr() & 0x8040u;
#else
    return 0;
#endif
}

// The caller's environment of the call: its rounding mode and denormal
// handling, set before each side runs and reset to the default after both.
void enter_environment(const Call& call) {
    std::fesetround(call.rounding);
#if defined(__SSE2__)
    _mm_setcsr((_mm_getcsr() & ~0x8040u) | call.denormal_modes);
#endif
}

void leave_environment() {
#if defined(__SSE2__)
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
#endif
    std::fesetround(FE_TONEAREST);
}

[[noreturn]] void report(const Call& call, const char* what, std::ptrdiff_t slot,
                         std::uint64_t library, std::uint64_t reference) {
    std::fprintf(stderr,
                 "\n*** cldaisy_ differs from the reference: %s\n"
                 "    nobs %" PRId32 ", nvar %" PRId32 ", mode %" PRId32 ", metric %" PRId32
                 ", rounding %s, MXCSR denormal bits %#x, errno before %d\n",
                 what, call.nobs, call.nvar, call.mode, call.metric, rounding_name(call.rounding),
                 call.denormal_modes, call.errno_before);
    if (slot >= 0) {
        std::fprintf(stderr,
                     "    slot %td (observation %td): library %016" PRIx64 ", reference %016" PRIx64
                     "\n",
                     slot + 1, slot + 2, library, reference);
        const std::size_t n = static_cast<std::size_t>(call.nobs);
        for (std::size_t j = 0; j < static_cast<std::size_t>(call.nvar) && j < 12; ++j) {
            std::fprintf(stderr, "    variable %zu: a %016" PRIx64 " b %016" PRIx64, j + 1,
                         bits(call.data[j * n]), bits(call.data[j * n + slot + 1]));
            if (!call.weights.empty()) {
                std::fprintf(stderr, " w %016" PRIx64 " t %" PRId32, bits(call.weights[j]),
                             call.vartype[j]);
            }
            std::fputc('\n', stderr);
        }
    } else {
        std::fprintf(stderr, "    library %016" PRIx64 ", reference %016" PRIx64 "\n", library,
                     reference);
    }
    std::abort();
}

// Caller storage that starts a chosen number of elements into its
// allocation, so that every alignment of a double array to 32 bytes occurs.
// The elements in front are poisoned: touching them faults like touching
// those past the end. An empty array is passed as a null pointer.
template <class T>
class Placed {
  public:
    Placed(const std::vector<T>& values, std::size_t offset)
        : storage_(offset + values.size()), offset_(offset), empty_(values.empty()) {
        std::copy(values.begin(), values.end(),
                  storage_.begin() + static_cast<std::ptrdiff_t>(offset));
        ASAN_POISON_MEMORY_REGION(storage_.data(), offset * sizeof(T));
    }
    ~Placed() { ASAN_UNPOISON_MEMORY_REGION(storage_.data(), offset_ * sizeof(T)); }
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;

    T* get() { return empty_ ? nullptr : storage_.data() + offset_; }
    // Compared by bits: a NaN must keep its payload too.
    bool holds(const std::vector<T>& values) {
        return empty_ || std::memcmp(get(), values.data(), values.size() * sizeof(T)) == 0;
    }

  private:
    std::vector<T> storage_;
    std::size_t offset_;
    bool empty_;
};

void check(const Call& call) {
    const std::size_t slots = call.nobs > 1 ? static_cast<std::size_t>(call.nobs) - 1 : 0;
    std::vector<double> unwritten(slots + 1, std::bit_cast<double>(library_unwritten));
    unwritten[slots] = std::bit_cast<double>(canary);
    const bool null_dissim = slots == 0 && call.null_dissim;
    Placed<double> library_out(null_dissim ? std::vector<double>{} : unwritten, call.offsets[3]);
    std::vector<double> reference_out(slots, std::bit_cast<double>(reference_unwritten));

    Placed<double> data(call.data, call.offsets[0]);
    Placed<double> weights(call.weights, call.offsets[1]);
    Placed<std::int32_t> vartype(call.vartype, call.offsets[2]);
    const std::int32_t nobs = call.nobs, nvar = call.nvar, mode = call.mode, metric = call.metric;
    const std::int32_t* metric_arg = call.metric_read ? &metric : nullptr;
    const void* unusable = unusable_address();

    enter_environment(call);
    errno = call.errno_before;
    cldaisy_(&nobs, &nvar, data.get(), unusable, weights.get(), unusable, &mode, vartype.get(),
             metric_arg, unusable, library_out.get());
    const int library_errno = errno;
    const int library_rounding = std::fegetround();
    const unsigned library_denormal_modes = denormal_modes();

    enter_environment(call);
    errno = call.errno_before;
    plovrin_reference::cldaisy(&nobs, &nvar, call.data.empty() ? nullptr : call.data.data(),
                               call.weights.empty() ? nullptr : call.weights.data(), &mode,
                               call.vartype.empty() ? nullptr : call.vartype.data(), metric_arg,
                               reference_out.data());
    const int reference_errno = errno;
    leave_environment();

    // A null dissim (nobs 1 or less) has neither slots nor a canary.
    if (!null_dissim) {
        const double* out = library_out.get();
        for (std::size_t k = 0; k < slots; ++k) {
            if (bits(out[k]) != bits(reference_out[k])) {
                report(call, "slot", static_cast<std::ptrdiff_t>(k), bits(out[k]),
                       bits(reference_out[k]));
            }
        }
        if (bits(out[slots]) != canary) {
            report(call, "memory after the last slot written", -1, bits(out[slots]), canary);
        }
    }
    if (library_errno != reference_errno) {
        report(call, "errno", -1, static_cast<std::uint64_t>(library_errno),
               static_cast<std::uint64_t>(reference_errno));
    }
    if (library_rounding != call.rounding) {
        report(call, "rounding mode changed", -1, static_cast<std::uint64_t>(library_rounding),
               static_cast<std::uint64_t>(call.rounding));
    }
    if (library_denormal_modes != call.denormal_modes) {
        report(call, "denormal modes changed", -1, library_denormal_modes, call.denormal_modes);
    }
    if (!data.holds(call.data) || !weights.holds(call.weights) || !vartype.holds(call.vartype)) {
        report(call, "an input array was written", -1, 0, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    plovrin_fuzz::ByteSource source(bytes, size);
    check(plovrin_fuzz::decode_call(source));
    return 0;
}
