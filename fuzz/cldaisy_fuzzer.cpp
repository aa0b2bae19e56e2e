// Differential fuzz target: one decoded call of the library's cldaisy_ and of
// the tests' literal reference, compared slot by slot as 64-bit patterns,
// together with errno, the rounding mode, the inputs and the memory after the
// last slot. Any difference aborts with a description of the call.
#include <sys/mman.h>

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
    static void* const page =
        mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    return page;
}

const char* rounding_name(int mode) {
    switch (mode) {
        case FE_UPWARD: return "upward";
        case FE_DOWNWARD: return "downward";
        case FE_TOWARDZERO: return "toward zero";
        default: return "to nearest";
    }
}

[[noreturn]] void report(const Call& call, const char* what, std::ptrdiff_t slot,
                         std::uint64_t library, std::uint64_t reference) {
    std::fprintf(stderr,
                 "\n*** cldaisy_ differs from the reference: %s\n"
                 "    nobs %" PRId32 ", nvar %" PRId32 ", mode %" PRId32 ", metric %" PRId32
                 ", rounding %s, errno before %d\n",
                 what, call.nobs, call.nvar, call.mode, call.metric,
                 rounding_name(call.rounding), call.errno_before);
    if (slot >= 0) {
        std::fprintf(stderr, "    slot %td (observation %td): library %016" PRIx64
                             ", reference %016" PRIx64 "\n",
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

template <class T>
const T* pointer_or_null(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}

template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0);
}

void check(const Call& call) {
    const std::size_t slots = call.nobs > 1 ? static_cast<std::size_t>(call.nobs) - 1 : 0;
    std::vector<double> library_out(slots + 1, std::bit_cast<double>(library_unwritten));
    library_out[slots] = std::bit_cast<double>(canary);
    std::vector<double> reference_out(slots, std::bit_cast<double>(reference_unwritten));
    double* dissim = slots == 0 && call.null_dissim ? nullptr : library_out.data();

    const std::vector<double> data_before = call.data;
    const std::vector<double> weights_before = call.weights;
    const std::vector<std::int32_t> vartype_before = call.vartype;
    const std::int32_t nobs = call.nobs, nvar = call.nvar, mode = call.mode, metric = call.metric;
    const std::int32_t* metric_arg = call.metric_read ? &metric : nullptr;
    const void* unusable = unusable_address();

    std::fesetround(call.rounding);
    errno = call.errno_before;
    cldaisy_(&nobs, &nvar, pointer_or_null(call.data), unusable, pointer_or_null(call.weights),
             unusable, &mode, pointer_or_null(call.vartype), metric_arg, unusable, dissim);
    const int library_errno = errno;
    const int library_rounding = std::fegetround();

    std::fesetround(call.rounding);
    errno = call.errno_before;
    plovrin_reference::cldaisy(&nobs, &nvar, pointer_or_null(call.data),
                               pointer_or_null(call.weights), &mode,
                               pointer_or_null(call.vartype), metric_arg, reference_out.data());
    const int reference_errno = errno;
    std::fesetround(FE_TONEAREST);

    for (std::size_t k = 0; k < slots; ++k) {
        if (bits(library_out[k]) != bits(reference_out[k])) {
            report(call, "slot", static_cast<std::ptrdiff_t>(k), bits(library_out[k]),
                   bits(reference_out[k]));
        }
    }
    if (bits(library_out[slots]) != canary) {
        report(call, "memory after the last slot written", -1, bits(library_out[slots]), canary);
    }
    if (library_errno != reference_errno) {
        report(call, "errno", -1, static_cast<std::uint64_t>(library_errno),
               static_cast<std::uint64_t>(reference_errno));
    }
    if (library_rounding != call.rounding) {
        report(call, "rounding mode changed", -1, static_cast<std::uint64_t>(library_rounding),
               static_cast<std::uint64_t>(call.rounding));
    }
    // Inputs are compared by bits: a NaN must keep its payload too.
    const bool inputs_kept = same_bits(data_before, call.data) &&
                             same_bits(weights_before, call.weights) &&
                             same_bits(vartype_before, call.vartype);
    if (!inputs_kept) report(call, "an input array was written", -1, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    plovrin_fuzz::ByteSource source(bytes, size);
    check(plovrin_fuzz::decode_call(source));
    return 0;
}
