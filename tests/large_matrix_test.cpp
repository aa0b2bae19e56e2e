// A matrix of more than 2^31 - 1 elements: element offsets are formed in
// 64 bits although the counts are 32-bit. The matrix is an anonymous
// mapping without reserved memory; untouched pages read as zeros and cost
// next to nothing, so only the values that matter are set.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "plovrin.h"
#include "support/bits.h"
#include "support/host_call.h"

namespace {

using namespace plovrin_test;

class Reserve {
  public:
    explicit Reserve(std::size_t bytes) : size_(bytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : p;
#if defined(MADV_HUGEPAGE)
        // Read faults then map the huge zero page: far fewer of them.
        if (base_) madvise(base_, bytes, MADV_HUGEPAGE);
#endif
    }
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;
    ~Reserve() {
        if (base_) munmap(base_, size_);
    }
    template <typename T>
    T* as() const {
        return static_cast<T*>(base_);
    }

  private:
    void* base_;
    std::size_t size_;
};

// Two observations of 2^30 + 1 variables: 2^31 + 2 elements. The last
// variable's values lie at offsets 2^31 and 2^31 + 1, past any 32-bit offset.
constexpr std::int32_t kNobs = 2;
constexpr std::int32_t kNvar = (1 << 30) + 1;
constexpr std::size_t kElements = static_cast<std::size_t>(kNobs) * kNvar;

TEST(LargeMatrix, OffsetsPastTwoToTheThirtyOne) {
    const Reserve data(kElements * sizeof(double));
    if (!data.as<double>()) GTEST_SKIP() << "cannot map " << kElements << " doubles";
    double* d = data.as<double>();
    d[0] = 0.5;              // variable 1: 0.5 against 0
    d[kElements - 2] = 1.0;  // variable 2^30 + 1: 1 against 4
    d[kElements - 1] = 4.0;

    // Each pass reads 2^31 elements: one per kernel (the Euclidean measure
    // walks the matrix exactly as the Manhattan one does).
    const std::int32_t manhattan = PLOVRIN_MANHATTAN;
    EXPECT_EQ(
        hex_all(call(kNobs, kNvar, d, nullptr, PLOVRIN_METRIC_MODE, nullptr, &manhattan).slots),
        hex_all({bits(3.5)}));

    // Mixed mode: every variable asymmetric binary with zeros (no part)
    // except the last, quantitative with weight 1.
    const Reserve weights(static_cast<std::size_t>(kNvar) * sizeof(double));
    const Reserve types(static_cast<std::size_t>(kNvar) * sizeof(std::int32_t));
    if (!weights.as<double>() || !types.as<std::int32_t>()) GTEST_SKIP() << "cannot map weights";
    weights.as<double>()[kNvar - 1] = 1.0;
    types.as<std::int32_t>()[kNvar - 1] = PLOVRIN_QUANTITATIVE;
    EXPECT_EQ(hex_all(call(kNobs, kNvar, d, weights.as<double>(), PLOVRIN_MIXED_MODE,
                           types.as<std::int32_t>(), nullptr)
                          .slots),
              hex_all({bits(3.0)}));
}

}  // namespace
