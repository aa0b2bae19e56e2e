#include "walk_shape_edges.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>

#include "walks/read_ahead.h"
#include "walks/shapes.h"

namespace plovrin_test {

namespace {

using plovrin::few_limit;
using plovrin::few_vectors;
using plovrin::lanes;
using plovrin::metric_block;
using plovrin::mixed_block;
using plovrin::run_registers;
using plovrin::tile;

const std::int32_t short_limits[] = {plovrin::mixed_short_columns_up_to,
                                     plovrin::metric_short_columns_up_to};

// The observations per run of the mixed blocks, for lanes that take one
// vector register (AVX) and two (the paired halves).
const int mixed_runs[] = {run_registers * lanes, run_registers / 2 * lanes};

// The most observations a block is swept in at once: a mixed run, or a
// vector of lanes in the metric blocks.
constexpr int longest_run = std::max({lanes, mixed_runs[0], mixed_runs[1]});

std::vector<std::int32_t> sorted(const std::set<std::int64_t>& counts) {
    std::vector<std::int32_t> out;
    for (const std::int64_t n : counts) {
        if (n >= 2) out.push_back(static_cast<std::int32_t>(n));
    }
    return out;
}

}  // namespace

std::vector<std::int32_t> shape_edge_observations() {
    // Counted as observations besides the reference, then shifted by one.
    std::set<std::int64_t> besides = {1, 2};
    for (int v = 1; v <= few_vectors; ++v) {
        for (const int d : {-1, 0, 1}) besides.insert(v * lanes + d);
    }
    besides.insert(few_limit + 2);
    for (const std::int32_t limit : short_limits) {
        for (const int d : {-1, 0, 1, 2}) besides.insert(limit - 1 + d);
    }
    // The banded shape's limit where a vector of lanes takes one register.
    for (const int d : {-1, 0, 1, 2}) besides.insert(plovrin::banded_registers * lanes + d);
    for (const int r : mixed_runs) {
        const std::int64_t k = (few_limit / r + 1) * r;  // the first whole runs past few_limit
        for (const int d : {-1, 0, 1}) besides.insert(k + d);
    }
    for (const std::int64_t block : {metric_block, mixed_block}) {
        for (const int d : {-1, 0, 1, 2, 3}) besides.insert(block + d);
        besides.insert(block + block / 2 + 2);
    }
    std::set<std::int64_t> nobs;
    for (const std::int64_t n : besides) nobs.insert(n + 1);
    return sorted(nobs);
}

std::vector<std::int32_t> shape_change_observations() {
    std::set<std::int64_t> nobs = {2, 3, lanes, lanes + 1};
    for (const int v : {2, 4, few_vectors}) {
        nobs.insert(v * lanes);
        nobs.insert(v * lanes + 1);
    }
    nobs.insert(few_limit + 2);
    nobs.insert((few_limit + 2 + short_limits[0]) / 2);
    nobs.insert(plovrin::banded_registers * lanes + 1);
    nobs.insert(plovrin::banded_registers * lanes + 2);
    for (const std::int32_t limit : short_limits) {
        nobs.insert(limit);
        nobs.insert(limit + 1);
    }
    nobs.insert((short_limits[1] + mixed_block) / 2);
    for (const std::int64_t block : {metric_block, mixed_block}) {
        nobs.insert(block);
        nobs.insert(block + 1);
        nobs.insert(block + 2);
    }
    return sorted(nobs);
}

std::vector<std::int32_t> shape_edge_variables() { return {1, lanes - 1, tile, tile + lanes + 1}; }

std::vector<std::int32_t> shape_edge_variables_dense() {
    std::set<std::int64_t> nvar;
    for (int k = 1; k <= lanes + 1; ++k) nvar.insert(k);
    for (const int d : {-1, 0, 1}) nvar.insert(tile + d);
    nvar.insert(tile + lanes);
    nvar.insert(tile + lanes + 1);
    nvar.insert(2 * tile + 1);
    std::vector<std::int32_t> out(nvar.begin(), nvar.end());
    return out;
}

std::vector<std::int32_t> second_block_rows() {
    return {static_cast<std::int32_t>(mixed_block + 1),
            static_cast<std::int32_t>(metric_block + 1)};
}

std::vector<MatrixShape> guard_page_shapes() {
    std::vector<MatrixShape> shapes;
    const auto add = [&](std::int64_t besides, std::initializer_list<std::int32_t> nvars) {
        for (const std::int32_t nvar : nvars) {
            shapes.push_back({static_cast<std::int32_t>(besides + 1), nvar});
        }
    };
    // The register shape, its mixed plans a chunk of variables at a time.
    for (std::int64_t k = 1; k <= few_limit; ++k) {
        add(k, {1, lanes - 1, lanes, lanes + 1, plovrin::plan_chunk + 1});
    }
    // The banded sweep: each count leaves another remainder of a band.
    const std::int64_t banded_limit = plovrin::banded_registers * lanes;
    for (std::int64_t k = few_limit + 1; k <= banded_limit; ++k) add(k, {1, 2});
    // Whole runs and every remainder past them, beyond the register and
    // banded shapes in tiles of short columns (an odd last column of the
    // mixed tiles of two among them), and past each short-column limit
    // with whole tiles.
    const std::int64_t first_blocked =
        (std::max<std::int64_t>(few_limit, banded_limit) / longest_run + 1) * longest_run;
    for (int d = 0; d < longest_run; ++d) {
        add(first_blocked + d, {1, 2, 3});
        for (const std::int32_t limit : short_limits) {
            add(limit + d, {1, tile, tile + 1});  // nobs - 1 past the limit
        }
    }
    for (const std::int64_t block : {metric_block, mixed_block}) {
        for (int d = 1; d <= longest_run; ++d) add(block + d, {1, tile + 1});
    }
    return shapes;
}

std::int32_t one_mixed_block_observations() { return static_cast<std::int32_t>(mixed_block + 1); }

std::int32_t register_shape_limit() { return few_limit; }

std::vector<std::int32_t> short_column_limits() {
    std::vector<std::int32_t> limits(std::begin(short_limits), std::end(short_limits));
    std::sort(limits.begin(), limits.end());
    return limits;
}

std::int64_t asked_ahead_elements() {
    return static_cast<std::int64_t>(plovrin::cached_matrix_bytes / sizeof(double)) + 1;
}

int tile_width() { return tile; }

int lane_count() { return lanes; }

}  // namespace plovrin_test
