// The memory contract, checked with inaccessible pages: what a call must not
// read lies on a no-access page, and what it may touch ends (or starts)
// exactly at one, so that any access outside the contract faults. Each call
// runs in a child process, so a fault fails its case instead of the run.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plovrin.h"
#include "reference/reference.h"
#include "support/bits.h"
#include "support/child_process.h"
#include "support/host_call.h"
#include "support/library.h"
#include "support/walk_shape_edges.h"

namespace {

using namespace plovrin_test;

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Which side of the storage touches a no-access page.
enum class Edge { start, end };

// bytes of read-write storage between two no-access pages, placed against
// the one on the given side.
class Fenced {
  public:
    Fenced(std::size_t bytes, Edge edge) {
        const std::size_t page = page_size();
        const std::size_t inner = (bytes + page - 1) / page * page + (bytes == 0 ? page : 0);
        size_ = inner + 2 * page;
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(p);
        if (mprotect(base_ + page, inner, PROT_READ | PROT_WRITE) != 0) {
            throw std::runtime_error("mprotect failed");
        }
        at_ = edge == Edge::start ? base_ + page : base_ + page + inner - bytes;
    }
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;
    ~Fenced() { munmap(base_, size_); }
    void* get() const { return at_; }

  private:
    char* base_ = nullptr;
    std::size_t size_ = 0;
    char* at_ = nullptr;
};

// A whole page that faults on any access.
class NoAccess {
  public:
    NoAccess() {
        void* p = mmap(nullptr, page_size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        page_ = p;
    }
    NoAccess(const NoAccess&) = delete;
    NoAccess& operator=(const NoAccess&) = delete;
    ~NoAccess() { munmap(page_, page_size()); }
    template <typename T>
    T* as() const {
        return static_cast<T*>(page_);
    }

  private:
    void* page_ = nullptr;
};

// Storage of the values, fenced on one side; it lives as long as the holder.
template <typename T>
T* fenced(std::vector<std::unique_ptr<Fenced>>& holder, const std::vector<T>& values, Edge edge) {
    holder.push_back(std::make_unique<Fenced>(values.size() * sizeof(T), edge));
    T* p = static_cast<T*>(holder.back()->get());
    if (!values.empty()) std::memcpy(p, values.data(), values.size() * sizeof(T));
    return p;
}

struct Layout {
    const char* what;
    std::int32_t nobs;
    std::int32_t nvar;
    std::int32_t mode;
    std::int32_t metric;
};

// One call with every argument placed by the contract: scalars and the
// arrays the call may read end (or start) at a no-access page, everything
// it must not read is on one, and dissim is exactly nobs - 1 slots long
// (or a no-access page when nothing may be written). 0 when the results are
// the reference's, 1 otherwise; a stray access faults.
int fenced_call(const Layout& l, const std::vector<double>& data_values,
                const std::vector<double>& weight_values,
                const std::vector<std::int32_t>& type_values, Edge edge) {
    const bool mixed = l.mode == PLOVRIN_MIXED_MODE;
    const bool writes = l.nobs > 1;
    const bool reads_arrays = writes && l.nvar > 0;
    const std::size_t slots = writes ? static_cast<std::size_t>(l.nobs) - 1 : 0;

    std::vector<double> expected(slots);
    if (writes) {
        plovrin_reference::cldaisy(&l.nobs, &l.nvar, data_values.data(), weight_values.data(),
                                   &l.mode, type_values.data(), &l.metric, expected.data());
    }

    std::vector<std::unique_ptr<Fenced>> holder;
    const NoAccess forbidden;
    const std::int32_t* nobs = fenced(holder, std::vector<std::int32_t>{l.nobs}, edge);
    const std::int32_t* nvar = fenced(holder, std::vector<std::int32_t>{l.nvar}, edge);
    const std::int32_t* mode = fenced(holder, std::vector<std::int32_t>{l.mode}, edge);
    const std::int32_t* metric = reads_arrays && !mixed
                                     ? fenced(holder, std::vector<std::int32_t>{l.metric}, edge)
                                     : forbidden.as<std::int32_t>();
    const double* data = reads_arrays ? fenced(holder, data_values, edge) : forbidden.as<double>();
    const double* weights =
        reads_arrays && mixed ? fenced(holder, weight_values, edge) : forbidden.as<double>();
    const std::int32_t* vartype =
        reads_arrays && mixed ? fenced(holder, type_values, edge) : forbidden.as<std::int32_t>();
    // Old contents are signalling NaNs: they must neither matter nor survive.
    double* dissim = writes
                         ? fenced(holder, std::vector<double>(slots, signalling_nan(0xBAD)), edge)
                         : forbidden.as<double>();
    const void* ignored = forbidden.as<void>();

    cldaisy()(nobs, nvar, data, ignored, weights, ignored, mode, vartype, metric, ignored, dissim);
    for (std::size_t k = 0; k < slots; ++k) {
        if (bits(dissim[k]) != bits(expected[k])) return 1;
    }
    return 0;
}

// The call in a child process: empty when the results are right.
std::string run_fenced(const Layout& l, const std::vector<double>& data_values,
                       const std::vector<double>& weight_values,
                       const std::vector<std::int32_t>& type_values, Edge edge) {
    cldaisy();  // loaded before the fork
    return in_child([&] { return fenced_call(l, data_values, weight_values, type_values, edge); });
}

std::vector<double> matrix(std::int32_t nobs, std::int32_t nvar) {
    // Values of every kind, so that no kernel takes a shortcut.
    const double pool[] = {0, 1, -0.0, 3.5, 1, 7, 0, -2, 1e300, quiet_nan(0x5), 1, 0};
    std::vector<double> values;
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(nobs) * nvar; ++k) {
        values.push_back(pool[(k * 5 + k / 7) % 12]);
    }
    return values;
}

const std::vector<double> kWeights = {1, 0.5, 2, 1, 0.75, 1};
// Every class, and codes that mean one without being its own (0, 9).
const std::vector<std::int32_t> kTypes = {PLOVRIN_ASYMMETRIC_BINARY,
                                          PLOVRIN_SYMMETRIC_BINARY,
                                          PLOVRIN_NOMINAL,
                                          PLOVRIN_QUANTITATIVE,
                                          0,
                                          9};

TEST(MemoryContract, TooFewObservationsTouchNothingButNobsNvarAndMode) {
    for (const Edge edge : {Edge::start, Edge::end}) {
        for (const std::int32_t nobs : {1, 0, -5}) {
            for (const std::int32_t mode : {PLOVRIN_METRIC_MODE, PLOVRIN_MIXED_MODE}) {
                const Layout l{"too few observations", nobs, 3, mode, PLOVRIN_EUCLIDEAN};
                EXPECT_EQ(run_fenced(l, {}, {}, {}, edge), "")
                    << "nobs " << nobs << " mode " << mode;
            }
        }
    }
}

TEST(MemoryContract, NoVariablesReadsNoArray) {
    for (const Edge edge : {Edge::start, Edge::end}) {
        for (const std::int32_t nvar : {0, -3}) {
            for (const std::int32_t nobs : {2, 4}) {
                for (const auto& [mode, metric] :
                     {std::pair{PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN},
                      std::pair{PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN},
                      std::pair{PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN}}) {
                    const Layout l{"no variables", nobs, nvar, mode, metric};
                    EXPECT_EQ(run_fenced(l, {}, {}, {}, edge), "")
                        << "nvar " << nvar << " nobs " << nobs << " mode " << mode;
                }
            }
        }
    }
}

TEST(MemoryContract, MetricModeReadsTheMatrixOnly) {
    for (const Edge edge : {Edge::start, Edge::end}) {
        for (const std::int32_t metric : {PLOVRIN_EUCLIDEAN, PLOVRIN_MANHATTAN}) {
            for (const auto& [nobs, nvar] : {std::pair{2, 1}, std::pair{5, 3}, std::pair{7, 6}}) {
                const Layout l{"metric", nobs, nvar, PLOVRIN_METRIC_MODE, metric};
                EXPECT_EQ(run_fenced(l, matrix(nobs, nvar), {}, {}, edge), "")
                    << "metric " << metric << " nobs " << nobs << " nvar " << nvar;
            }
        }
    }
}

TEST(MemoryContract, MixedModeReadsMatrixWeightsAndTypesOnly) {
    for (const Edge edge : {Edge::start, Edge::end}) {
        for (const auto& [nobs, nvar] : {std::pair{2, 1}, std::pair{5, 4}, std::pair{7, 6}}) {
            const Layout l{"mixed", nobs, nvar, PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN};
            const std::vector<double> w(kWeights.begin(), kWeights.begin() + nvar);
            const std::vector<std::int32_t> t(kTypes.begin(), kTypes.begin() + nvar);
            EXPECT_EQ(run_fenced(l, matrix(nobs, nvar), w, t, edge), "")
                << "nobs " << nobs << " nvar " << nvar;
        }
    }
}

// Matrices whose results are mostly NaN, in every shape the library walks
// (two and three observations, the register shapes, blocks with a partial
// last one in both modes, long observations), against both edges: working out which NaN a
// result carries reads nothing outside the arrays and writes nothing past
// the slots.
TEST(MemoryContract, NaNRichCallsInEveryWalkShapeStayInside) {
    // clang-format off
    const double pool[] = {quiet_nan(0x11),        signalling_nan(0x22, true), 1.0,
                           from_bits(kPlusInfinity), 0.0,                       quiet_nan(0x33, true),
                           from_bits(kPlusInfinity), 2.5,                       signalling_nan(0x44),
                           -0.0,                   from_bits(kMinusInfinity),  7.0,
                           1.0};
    const double weight_pool[] = {1.0, quiet_nan(0x55), 0.5, signalling_nan(0x66, true),
                                  from_bits(kPlusInfinity), 2.0, from_bits(kMinusInfinity)};
    // clang-format on
    const std::int32_t type_pool[] = {PLOVRIN_QUANTITATIVE,
                                      PLOVRIN_NOMINAL,
                                      PLOVRIN_SYMMETRIC_BINARY,
                                      PLOVRIN_ASYMMETRIC_BINARY,
                                      5,
                                      0,
                                      PLOVRIN_QUANTITATIVE};
    // Sizes from the walks' own constants (support/walk_shape_edges.h).
    const std::int32_t lanes = lane_count(), tile = tile_width(), few = register_shape_limit();
    const std::vector<std::int32_t> second_blocks = second_block_rows();
    std::vector<std::pair<std::int32_t, std::int32_t>> shapes = {{2, 1},
                                                                 {2, 2 * lanes - 1},
                                                                 {3, lanes + 1},
                                                                 {lanes, lanes - 1},
                                                                 {lanes + 1, tile + 1},
                                                                 {2 * lanes + 1, lanes},
                                                                 {4 * lanes + 1, lanes - 1},
                                                                 {few + 1, 6},
                                                                 {few + 1, 2 * tile + 5},
                                                                 {few / 2 + 5, tile + 3},
                                                                 {few + 2, tile + 1},
                                                                 {2 * few + 1, 2 * tile + 5},
                                                                 {second_blocks[0], tile + 2},
                                                                 {second_blocks[0] + 1, 3},
                                                                 {second_blocks[1], 3},
                                                                 {second_blocks[1] + 1, 2},
                                                                 {3, 301},
                                                                 {2, 1030}};
    // Both sides of each mode's short columns, with a last tile of every
    // narrower span (8 + 4 + 2 + 1 columns past the full tiles).
    for (const std::int32_t limit : short_column_limits()) {
        shapes.push_back({limit, tile + 1});
        shapes.push_back({limit + 1, 2 * tile - 1});
    }
    const Layout measures[] = {{"Euclidean", 0, 0, PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN},
                               {"Manhattan", 0, 0, PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN},
                               {"mixed", 0, 0, PLOVRIN_MIXED_MODE, PLOVRIN_EUCLIDEAN}};
    for (const Edge edge : {Edge::start, Edge::end}) {
        for (const auto& [nobs, nvar] : shapes) {
            std::vector<double> values, weights;
            std::vector<std::int32_t> types;
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(nobs) * nvar; ++k) {
                values.push_back(pool[(k * 7 + k / 5) % 13]);
            }
            for (std::int32_t j = 0; j < nvar; ++j) {
                weights.push_back(weight_pool[j % 7]);
                types.push_back(type_pool[(j * 3) % 7]);
            }
            for (Layout l : measures) {
                l.nobs = nobs;
                l.nvar = nvar;
                EXPECT_EQ(run_fenced(l, values, weights, types, edge), "")
                    << l.what << " nobs " << nobs << " nvar " << nvar;
            }
        }
    }
}

// The walks' last reads of a matrix: every remainder of a vector or a run
// of observations at the end of the matrix, in the register shape and in
// the blocks, in both copies and both modes (support/walk_shape_edges.h
// derives the shapes from the walks' constants), with the matrix, the
// weights and the type codes ending at a no-access page. A load one element
// too long reads past the last one and faults; its lane would never reach a
// result, so only the page shows it. In mixed mode the last variable takes
// each kind in turn, with the reference values that change how a binary
// one is compared (with reference 1 both binary kinds take part alike).
TEST(MemoryContract, TheWalksLastReadsEndAtTheMatrix) {
    struct Measure {
        const char* what;
        std::int32_t mode, metric;
        std::int32_t last_code;  // mixed mode: the last variable's type code
        double last_reference;   // and its reference value
    };
    const Measure measures[] = {
        {"Euclidean", PLOVRIN_METRIC_MODE, PLOVRIN_EUCLIDEAN, 0, 0},
        {"Manhattan", PLOVRIN_METRIC_MODE, PLOVRIN_MANHATTAN, 0, 0},
        {"mixed, last variable nominal", PLOVRIN_MIXED_MODE, 0, PLOVRIN_NOMINAL, 7},
        {"mixed, last variable quantitative", PLOVRIN_MIXED_MODE, 0, PLOVRIN_QUANTITATIVE, 3.5},
        {"mixed, last variable symmetric binary, reference 0", PLOVRIN_MIXED_MODE, 0,
         PLOVRIN_SYMMETRIC_BINARY, 0},
        {"mixed, last variable symmetric binary, reference 1", PLOVRIN_MIXED_MODE, 0,
         PLOVRIN_SYMMETRIC_BINARY, 1},
        {"mixed, last variable asymmetric binary, reference 0", PLOVRIN_MIXED_MODE, 0,
         PLOVRIN_ASYMMETRIC_BINARY, 0},
    };
    constexpr std::size_t per_shape = std::size(measures);
    const std::vector<MatrixShape> shapes = guard_page_shapes();
    const auto case_of = [&](std::size_t k) {
        const MatrixShape& shape = shapes[k / per_shape];
        const Measure& m = measures[k % per_shape];
        return std::pair{Layout{m.what, shape.nobs, shape.nvar, m.mode, m.metric}, m};
    };
    cldaisy();  // loaded before the forks
    // Thousands of calls: a child runs them in turn, and a new one starts
    // after a call that ends it.
    const std::vector<std::string> how = in_children(shapes.size() * per_shape, [&](std::size_t k) {
        const auto [l, m] = case_of(k);
        std::vector<double> data = matrix(l.nobs, l.nvar), weights;
        std::vector<std::int32_t> types;
        if (l.mode == PLOVRIN_MIXED_MODE) {
            for (std::int32_t j = 0; j < l.nvar; ++j) {
                weights.push_back(kWeights[static_cast<std::size_t>(j) % kWeights.size()]);
                types.push_back(kTypes[static_cast<std::size_t>(j) % kTypes.size()]);
            }
            types.back() = m.last_code;
            data[static_cast<std::size_t>(l.nvar - 1) * l.nobs] = m.last_reference;
        }
        return fenced_call(l, data, weights, types, Edge::end);
    });
    int failures = 0;
    for (std::size_t k = 0; k < how.size(); ++k) {
        if (how[k].empty() || ++failures > 10) continue;
        const Layout l = case_of(k).first;
        ADD_FAILURE() << how[k] << ": " << l.what << ", nobs " << l.nobs << ", nvar " << l.nvar;
    }
    EXPECT_EQ(failures, 0);
}

TEST(MemoryContract, AFaultIsReported) {
    // The harness itself: a call that reads a no-access page must fail.
    const NoAccess forbidden;
    const std::int32_t nobs = 2, nvar = 1, mode = PLOVRIN_METRIC_MODE, metric = PLOVRIN_EUCLIDEAN;
    double dissim = 0;
    const auto routine = cldaisy();
    const std::string how = in_child([&] {
        routine(&nobs, &nvar, forbidden.as<double>(), nullptr, nullptr, nullptr, &mode, nullptr,
                &metric, nullptr, &dissim);
        return 0;
    });
    EXPECT_NE(how.find("faulted"), std::string::npos) << how;
}

}  // namespace
