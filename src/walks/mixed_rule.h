// The mixed-type rule in the forms the fast walks need, side by side.
//
// The rule itself is the exact kernel's (exact/mixed_dissimilarity.cpp), for
// one variable j with reference value a, other value x, weight w and code t:
//   - t above symmetric_binary_code: always takes part (w joins the weight
//     sum); nominal (t == nominal_code): w joins the mismatch sum when a and
//     x compare unequal or are unordered; quantitative (t above it):
//     |a - x| * w joins it;
//   - t symmetric_binary_code or below: takes part only when a and x are
//     both 0 or 1 (compared exactly, -0.0 counting as 0), and below
//     symmetric_binary_code (asymmetric) only when one of them is 1; then w
//     joins the weight sum, and the mismatch sum too when a and x differ;
//   - the result: the undefined marker when the weight sum is 0.5 or less,
//     else the mismatch sum over the weight sum (mixed_finish).
//
// Every form below decides, for each lane, whether the variable takes part,
// whether it is a mismatch and which term it adds; the walks then add in
// variable order with the lanes' arithmetic, so each form gives the exact
// kernel's sums bit for bit (docs/design.md, "Why the fast walks are
// exact"). Speed needs three forms because the walks see the variables in
// three ways:
//   - column plans (plan_column, mixed_group, mixed_run): the blocked walks
//     sweep a column's segment for many observations, and a column's kind,
//     weight and reference value are fixed down it, so the code and the
//     reference value are decided once per column, without a branch, into
//     one of five kinds, and the run of observations is swept with that
//     kind's comparisons alone. A binary column whose reference value is not
//     0 or 1 takes no part for any observation and gets no plan.
//   - variable plans (plan_variables, variable_terms): the register shape
//     meets a new kind at every variable, a branch per variable would
//     mispredict, so each variable becomes comparisons that need no branch:
//     it takes part for a value equal to take_a or take_b (or always), and
//     is a mismatch for a value equal to other, the answer flipped for
//     nominal and quantitative variables (whose other is NaN for a
//     quantitative one, so it always counts). NaN never compares equal,
//     which shuts a binary variable with a reference value other than 0 or
//     1 out of both sums. The plans are made four variables at a time, ahead
//     of the sweep.
//   - direct decision (decide_pair_lanes): with two observations both values
//     of four variables are in hand at once, and deciding each lane from its
//     code directly takes fewer operations and registers than planning
//     first, which keeps both addition chains in registers.
// Part of walk_body.h, once per instruction set.
#ifndef PLOVRIN_WALKS_MIXED_RULE_H
#define PLOVRIN_WALKS_MIXED_RULE_H

#include <cstddef>
#include <cstdint>

#include "exact/codes.h"
#include "lanes/lane_arithmetic.h"
#include "lanes/lanes.h"
#include "walks/read_ahead.h"
#include "walks/shapes.h"
#include "walks/sweeps.h"

namespace plovrin::PLOVRIN_FAST_NAMESPACE {
namespace {

// The result from the two sums: the marker decision rests on the weight sum
// alone.
PLOVRIN_INLINE f64x4 mixed_finish(f64x4 weight_sum, f64x4 mismatch_sum) {
    return select(weight_sum <= broadcast(0.5), broadcast(undefined_marker),
                  div(mismatch_sum, weight_sum));
}

// A term joins a sum in the lanes of m only. In the default environment
// (platform/float_environment.h) a term that does not count is masked to
// +0.0 and added, which changes no sum there and keeps the selection out of
// the addition chain; any other environment keeps the selection.
template <bool Default>
PLOVRIN_INLINE f64x4 add_counted(mask4 m, f64x4 sum, f64x4 term) {
    if constexpr (Default) {
        return add(sum, keep(m, term));
    } else {
        return add_where(m, sum, term);
    }
}

// Type codes travel as doubles (exact for every int32), so that they
// compare with the same instructions as the values on every target.
PLOVRIN_INLINE f64x4 code_lanes(std::int32_t code) { return broadcast(static_cast<double>(code)); }

// ---- column plans ----------------------------------------------------------

enum class column_kind : std::int32_t {
    nominal,
    quantitative,
    symmetric_zero,   // symmetric binary, reference 0
    either_value,     // symmetric binary with reference 1, or asymmetric with reference 1
    asymmetric_zero,  // asymmetric binary, reference 0: only a 1 takes part
};

struct column_plan {
    column_kind kind;
    const double* segment;
    const double* tail;  // where the lines asked for in the tile's last stretch lie
    f64x4 a;
    f64x4 w;
};

// A column's kind from four facts about it, without a branch (the kinds of
// successive columns follow no pattern a predictor could learn): bit 3 the
// code above symmetric binary, bit 2 the reference value 0, bit 1 the
// reference value 1, bit 0 the code nominal or symmetric binary. -1: the
// column takes no part.
constexpr std::int8_t kind_of_facts(int facts) {
    if (facts & 8) {
        return static_cast<std::int8_t>(facts & 1 ? column_kind::nominal
                                                  : column_kind::quantitative);
    }
    if (facts & 2) return static_cast<std::int8_t>(column_kind::either_value);
    if (facts & 4) {
        return static_cast<std::int8_t>(facts & 1 ? column_kind::symmetric_zero
                                                  : column_kind::asymmetric_zero);
    }
    return -1;
}

inline constexpr std::int8_t kinds_by_facts[16] = {
    kind_of_facts(0),  kind_of_facts(1),  kind_of_facts(2),  kind_of_facts(3),
    kind_of_facts(4),  kind_of_facts(5),  kind_of_facts(6),  kind_of_facts(7),
    kind_of_facts(8),  kind_of_facts(9),  kind_of_facts(10), kind_of_facts(11),
    kind_of_facts(12), kind_of_facts(13), kind_of_facts(14), kind_of_facts(15)};

// False when the variable takes no part for any observation. The plan is
// filled either way, so every plan of a tile is defined.
PLOVRIN_INLINE bool plan_column(std::int32_t code, double reference, double weight,
                                const double* segment, column_plan& plan) {
    const int facts = (code > symmetric_binary_code) << 3 | (reference == 0.0) << 2 |
                      (reference == 1.0) << 1 |
                      ((code == nominal_code) | (code == symmetric_binary_code));
    const std::int8_t kind = kinds_by_facts[facts];
    plan.kind = static_cast<column_kind>(kind < 0 ? 0 : kind);
    plan.segment = segment;
    plan.a = broadcast(reference);
    plan.w = quiet_weights(broadcast(weight));
    return kind >= 0;
}

// One group of four observations of a planned column: its terms join the
// group's sums.
template <column_kind Kind, bool Default>
PLOVRIN_INLINE void mixed_group(const column_plan& c, f64x4 v, f64x4& ws, f64x4& ms) {
    if constexpr (Kind == column_kind::nominal) {
        ws = add(ws, c.w);
        ms = add_counted<Default>(c.a != v, ms, c.w);
    } else if constexpr (Kind == column_kind::quantitative) {
        ws = add(ws, c.w);
        ms = add(ms, mul(abs(sub_from_reference(c.a, v)), c.w));
    } else if constexpr (Kind == column_kind::symmetric_zero) {
        const mask4 one = v == broadcast(1.0);
        ws = add_counted<Default>((v == broadcast(0.0)) | one, ws, c.w);
        ms = add_counted<Default>(one, ms, c.w);
    } else if constexpr (Kind == column_kind::either_value) {
        const mask4 zero = v == broadcast(0.0);
        ws = add_counted<Default>(zero | (v == broadcast(1.0)), ws, c.w);
        ms = add_counted<Default>(zero, ms, c.w);
    } else {
        const mask4 one = v == broadcast(1.0);
        ws = add_counted<Default>(one, ws, c.w);
        ms = add_counted<Default>(one, ms, c.w);
    }
}

// Observations per run: four-lane groups whose sums stay in registers while
// the tile's columns are applied one after another.
inline constexpr int run_groups = run_registers / registers_per_lanes;
inline constexpr std::ptrdiff_t run = run_groups * lanes;
static_assert(mixed_block % (run_registers * lanes) == 0,
              "runs of observations never cross a block");

static_assert(tail_step % run == 0, "a tile's last stretch starts at a run");

// One planned column applied to the run of observations from i on, whose
// sums are ws[0 .. run_groups) and ms[0 .. run_groups), with the run's lines
// asked for ahead as Ask says (walks/sweeps.h). Whole: the run lies inside
// the rows the tile reads whole, so every load is a full one.
template <column_kind Kind, bool Whole, bool Default, asking Ask>
PLOVRIN_INLINE void mixed_run(const column_plan& c, std::ptrdiff_t i, std::ptrdiff_t count,
                              std::ptrdiff_t tail_from, f64x4* ws, f64x4* ms) {
#pragma GCC unroll 4
    for (std::ptrdiff_t l = 0; l < run; l += line_bytes / sizeof(double)) {
        if constexpr (Ask == asking::own) ask_line(c.segment + i + l + segment_ahead);
        if constexpr (Ask == asking::tail) ask_line(c.tail + (i + l - tail_from));
    }
#pragma GCC unroll 4
    for (int g = 0; g < run_groups; ++g) {
        const f64x4 v =
            Whole ? load(c.segment + i + g * lanes) : load_lanes(c.segment, i + g * lanes, count);
        mixed_group<Kind, Default>(c, v, ws[g], ms[g]);
    }
}

// ---- variable plans --------------------------------------------------------

struct variable_plans {
    f64x4 take_a, take_b, other;
    mask4 always, quantitative;
};

// Four variables' plans from their codes and reference values.
PLOVRIN_INLINE variable_plans plan_variables(f64x4 code, f64x4 a) {
    const f64x4 nan = broadcast(__builtin_nan(""));
    const f64x4 zero = broadcast(0.0), one = broadcast(1.0);
    const mask4 always = code > code_lanes(symmetric_binary_code);
    const mask4 nominal = code == code_lanes(nominal_code);
    const mask4 a_one = a == one;
    const mask4 binary_part = ~always & (a_one | (a == zero));
    const mask4 zero_counts = (code == code_lanes(symmetric_binary_code)) | a_one;
    variable_plans p;
    p.take_a = select(binary_part, select(zero_counts, zero, one), nan);
    p.take_b = select(binary_part, one, nan);
    p.other = select(binary_part, select(a_one, zero, one), select(nominal, a, nan));
    p.always = always;
    p.quantitative = code > code_lanes(nominal_code);
    return p;
}

// One planned variable applied to four observations' values x.
PLOVRIN_INLINE void variable_terms(const variable_plans& p, f64x4 a, f64x4 w, f64x4 x,
                                   mask4& takes_part, mask4& mismatch, f64x4& term) {
    takes_part = p.always | (x == p.take_a) | (x == p.take_b);
    mismatch = (x == p.other) ^ p.always;
    term = select(p.quantitative, mul(abs(sub_from_reference(a, x)), w), w);
}

// ---- direct decision -------------------------------------------------------

// Four variables of one observation pair, each lane decided from its code.
PLOVRIN_INLINE void decide_pair_lanes(f64x4 code, f64x4 a, f64x4 x, f64x4 w, mask4& takes_part,
                                      mask4& mismatch, f64x4& term) {
    const f64x4 zero = broadcast(0.0), one = broadcast(1.0);
    const mask4 always = code > code_lanes(symmetric_binary_code);
    const mask4 quantitative = code > code_lanes(nominal_code);
    const mask4 nominal = code == code_lanes(nominal_code);
    const mask4 symmetric = code == code_lanes(symmetric_binary_code);
    const mask4 a_one = a == one, x_one = x == one;
    const mask4 both_binary = (a_one | (a == zero)) & (x_one | (x == zero));
    // Unordered counts as different, as a nominal mismatch requires.
    const mask4 differ = ~(a == x);
    takes_part = always | (both_binary & (symmetric | a_one | x_one));
    mismatch = quantitative | (differ & (nominal | both_binary));
    term = select(quantitative, mul(abs(sub_from_reference(a, x)), w), w);
}

}  // namespace
}  // namespace plovrin::PLOVRIN_FAST_NAMESPACE

#endif  // PLOVRIN_WALKS_MIXED_RULE_H
