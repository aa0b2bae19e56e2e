#include "random_cases.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "bits.h"
#include "plovrin.h"
#include "walk_shape_edges.h"

namespace plovrin_test {

std::uint64_t SplitMix64::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

template <typename T, std::size_t N>
T pick(SplitMix64& rng, const T (&choices)[N]) {
    return choices[rng.below(N)];
}

double nan_with_payload(SplitMix64& rng, bool quiet) {
    const std::uint64_t sign = rng.one_in(2) ? kSignBit : 0;
    std::uint64_t payload = rng.one_in(3) ? rng.below(16) : rng.next() & 0x0007FFFFFFFFFFFFu;
    if (!quiet && payload == 0) payload = 1;  // keep it a NaN, not an infinity
    return from_bits(sign | kExponentBits | (quiet ? kQuietBit : 0) | payload);
}

// A value of moderate size with few significant bits, so that sums and
// differences are often exact and often tie.
double moderate(SplitMix64& rng) {
    const auto integer = static_cast<std::int64_t>(rng.below(1u << 21)) - (1 << 20);
    const std::uint64_t scale = (1023 - rng.below(12)) << 52;  // 2^0 .. 2^-11
    return static_cast<double>(integer) * from_bits(scale);
}

// Values at the edges: signed zeros, 0 and 1 and their near misses, small
// integers, huge, tiny and subnormal values, infinities and NaNs.
double special(SplitMix64& rng) {
    // clang-format off
    static const std::uint64_t patterns[] = {
        0x0000000000000000u, 0x8000000000000000u,  // +0, -0
        0x3FF0000000000000u, 0xBFF0000000000000u,  // 1, -1
        0x3FEFFFFFFFFFFFFFu, 0x3FF0000000000001u,  // 0.9999999999999999, 1.0000000000000002
        0x4000000000000000u, 0x3FE0000000000000u,  // 2, 0.5
        0x4008000000000000u, 0xC008000000000000u,  // 3, -3
        0x0000000000000001u, 0x8000000000000001u,  // smallest subnormals
        0x000FFFFFFFFFFFFFu, 0x0010000000000000u,  // largest subnormal, smallest normal
        0x7FEFFFFFFFFFFFFFu, 0xFFEFFFFFFFFFFFFFu,  // largest finite
        0x7E37E43C8800759Cu, 0xFE37E43C8800759Cu,  // 1e300, -1e300
        0x5FE0000000000000u, 0x5FF0B4E931535CC2u,  // 2^511 (square near overflow), 1.4e154
        0x1696D601AD376AB9u, 0x4341C37937E08000u,  // 1e-200, 1e16
        0x7FF0000000000000u, 0xFFF0000000000000u,  // +inf, -inf
        0x7FF8000000000000u, 0xFFF8000000000000u,  // payload-free quiet NaNs
        0xFFFFFFFFFFFFFFFFu, 0x7FF0000000000001u,  // all-ones NaN, smallest signalling NaN
    };
    // clang-format on
    switch (rng.below(4)) {
        case 0:
            return nan_with_payload(rng, rng.one_in(2));
        default:
            return from_bits(pick(rng, patterns));
    }
}

// How often a value is special: never, or one time in `wildness`. Cases
// differ in it, so that some are clean and others mostly special values.
// plain: not even the values and weights that come out special now and then
// by themselves (any bit pattern, infinite and huge weights).
struct Mix {
    std::uint64_t wildness;
    bool plain = false;
    bool special(SplitMix64& rng) const { return wildness != 0 && rng.one_in(wildness); }
};

double any_value(SplitMix64& rng, const Mix& mix) {
    if (mix.special(rng)) return special(rng);
    switch (rng.below(8)) {
        case 0:
            return mix.plain ? moderate(rng) : from_bits(rng.next());
        case 1:
        case 2:
            return static_cast<double>(static_cast<std::int64_t>(rng.below(7)) - 3);
        default:
            return moderate(rng);
    }
}

// Values a binary variable sees: mostly 0, -0 and 1, now and then not binary.
double binary_value(SplitMix64& rng, const Mix& mix) {
    static const std::uint64_t patterns[] = {0x0000000000000000u, 0x8000000000000000u,
                                             0x3FF0000000000000u, 0x3FF0000000000000u,
                                             0x0000000000000000u};
    return rng.one_in(6) ? any_value(rng, mix) : from_bits(pick(rng, patterns));
}

// Values a nominal variable sees: a few levels, so that matches are common.
double nominal_value(SplitMix64& rng, const Mix& mix) {
    return rng.one_in(4) ? any_value(rng, mix)
                         : static_cast<double>(static_cast<std::int64_t>(rng.below(4)) - 1);
}

double weight(SplitMix64& rng, const Mix& mix) {
    // clang-format off
    static const std::uint64_t patterns[] = {
        0x3FF0000000000000u, 0x3FE0000000000000u, 0x3FD0000000000000u,  // 1, 0.5, 0.25
        0x3FE8000000000000u, 0x4000000000000000u, 0x0000000000000000u,  // 0.75, 2, 0
        0x8000000000000000u, 0xBFF0000000000000u, 0xBFD0000000000000u,  // -0, -1, -0.25
        0x3FE0000000000001u, 0x7E37E43C8800759Cu, 0x01A56E1FC2F8F359u,  // 0.5+ulp, 1e300, 1e-300
        0x7FF0000000000000u, 0xFFF0000000000000u,                       // +inf, -inf
    };
    // clang-format on
    static const std::uint64_t finite_patterns[] = {
        0x3FF0000000000000u, 0x3FE0000000000000u, 0x3FD0000000000000u,  // 1, 0.5, 0.25
        0x3FE8000000000000u, 0x4000000000000000u, 0x0000000000000000u,  // 0.75, 2, 0
        0x8000000000000000u, 0xBFF0000000000000u, 0xBFD0000000000000u,  // -0, -1, -0.25
        0x3FE0000000000001u,                                            // 0.5+ulp
    };
    if (mix.special(rng))
        return rng.one_in(2) ? nan_with_payload(rng, rng.one_in(2)) : special(rng);
    switch (rng.below(6)) {
        case 0:
            return any_value(rng, mix);
        case 1:
        case 2:
            return from_bits(mix.plain ? pick(rng, finite_patterns) : pick(rng, patterns));
        default:
            return 1.0;
    }
}

std::int32_t type_code(SplitMix64& rng) {
    static const std::int32_t codes[] = {kMin, -1, 0, 1, 2, 3, 4, 7, 1000, kMax};
    return rng.one_in(10) ? static_cast<std::int32_t>(rng.next())
                          : codes[rng.below(sizeof codes / sizeof codes[0])];
}

std::int32_t selector(SplitMix64& rng) {
    static const std::int32_t odd[] = {2, -1, 257, kMin + 1, kMax, kMin};
    switch (rng.below(8)) {
        case 0:
            return pick(rng, odd);
        case 1:
            return static_cast<std::int32_t>(rng.next());
        case 2:
        case 3:
        case 4:
            return 1;
        default:
            return 0;
    }
}

std::int32_t observation_count(SplitMix64& rng, std::int64_t max_elements) {
    static const std::int32_t too_few[] = {kMin, -5, -1, 0, 1};
    if (rng.one_in(12)) return pick(rng, too_few);
    if (rng.one_in(40) && max_elements >= 1000) {
        return static_cast<std::int32_t>(1000 +
                                         rng.below(static_cast<std::uint64_t>(max_elements) / 2));
    }
    return static_cast<std::int32_t>(2 + rng.below(rng.one_in(3) ? 40 : 6));
}

std::int32_t variable_count(SplitMix64& rng, std::int32_t nobs, std::int64_t max_elements) {
    static const std::int32_t none[] = {kMin, -3, -1, 0};
    if (rng.one_in(12)) return pick(rng, none);
    std::int64_t limit = rng.one_in(5) ? 60 : 8;
    if (nobs > 1)
        limit = std::min<std::int64_t>(limit, std::max<std::int64_t>(1, max_elements / nobs));
    return static_cast<std::int32_t>(1 + rng.below(static_cast<std::uint64_t>(limit)));
}

}  // namespace

namespace {

// The type codes, weights and values of a case whose sizes are set, with
// special values as often as the mix says.
void fill(SplitMix64& rng, const Mix& mix, RandomCase& c) {
    for (std::int32_t j = 0; j < c.nvar; ++j) {
        c.vartype.push_back(type_code(rng));
        c.weights.push_back(weight(rng, mix));
    }
    if (c.nobs <= 1) return;

    const std::int64_t nobs = c.nobs;
    c.data.resize(static_cast<std::size_t>(nobs * c.nvar));
    for (std::int32_t j = 0; j < c.nvar; ++j) {
        // Each variable's values mostly suit its type code, so that binary
        // and nominal rules get exercised; now and then anything goes.
        const std::int32_t code = rng.one_in(6) ? 1000 : c.vartype[static_cast<std::size_t>(j)];
        double* column = c.data.data() + j * nobs;
        for (std::int64_t i = 0; i < nobs; ++i) {
            if (i > 0 && rng.one_in(4)) {
                column[i] = column[0];  // same bits as observation 1, NaNs included
            } else if (code <= PLOVRIN_SYMMETRIC_BINARY) {
                column[i] = binary_value(rng, mix);
            } else if (code == PLOVRIN_NOMINAL) {
                column[i] = nominal_value(rng, mix);
            } else {
                column[i] = any_value(rng, mix);
            }
        }
    }
}

}  // namespace

RandomCase random_case(SplitMix64& rng, std::int64_t max_elements) {
    RandomCase c;
    c.nobs = observation_count(rng, max_elements);
    c.nvar = variable_count(rng, c.nobs, max_elements);
    c.mode = selector(rng);
    c.metric = selector(rng);
    c.null_unread = rng.one_in(2);
    if (c.nvar <= 0) return c;

    static const std::uint64_t wildness[] = {0, 2, 4, 16, 64};
    fill(rng, Mix{pick(rng, wildness)}, c);
    return c;
}

RandomCase shaped_case(SplitMix64& rng, std::int32_t nobs, std::int32_t nvar,
                       std::uint64_t special_one_in) {
    RandomCase c;
    c.nobs = nobs;
    c.nvar = nvar;
    c.mode = PLOVRIN_MIXED_MODE;
    fill(rng, Mix{special_one_in, special_one_in == 0}, c);
    return c;
}

namespace {

// A NaN whose bits no other draw is likely to repeat: a payload of up to 51
// bits (now and then a tiny one, or none for a quiet NaN), either sign.
double distinct_nan(SplitMix64& rng) {
    const bool quiet = rng.one_in(2);
    if (quiet && rng.one_in(16)) return from_bits(rng.one_in(2) ? kQuietNan : kInvalidNan);
    return nan_with_payload(rng, quiet);
}

std::int32_t walk_shape_nobs(SplitMix64& rng, std::int64_t max_elements) {
    static const std::vector<std::int32_t> edges = shape_edge_observations();
    const std::int32_t few = register_shape_limit();
    const std::int32_t single = short_column_limits().back();
    std::int32_t nobs;
    switch (rng.below(8)) {
        case 0:
            nobs = 2;
            break;
        case 1:
            nobs = 3;
            break;
        case 2:
        case 3:
            nobs = static_cast<std::int32_t>(4 + rng.below(few - 2));
            break;  // up to few + 1
        case 4:
            nobs = static_cast<std::int32_t>(few + 2 + rng.below(single - few - 1));
            break;
        case 5:
            nobs = edges[rng.below(edges.size())];
            break;
        default:
            nobs = static_cast<std::int32_t>(single + 1 + rng.below(2000));
            break;
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(nobs, std::max<std::int64_t>(2, max_elements)));
}

// Around one to four tiles, a vector, and a tile and a vector.
std::int32_t walk_shape_nvar(SplitMix64& rng, std::int32_t nobs, std::int64_t max_elements) {
    static const std::vector<std::int32_t> widths = [] {
        std::vector<std::int32_t> w = {lane_count(), tile_width() + lane_count()};
        for (int k = 1; k <= 4; ++k) {
            for (const int d : {-1, 0, 1}) w.push_back(k * tile_width() + d);
        }
        return w;
    }();
    const std::int64_t room = std::max<std::int64_t>(1, max_elements / nobs);
    std::int64_t nvar;
    switch (rng.below(8)) {
        case 0:
            nvar = widths[rng.below(widths.size())];
            break;
        case 1:
            nvar = 18 + rng.below(60);
            break;
        case 2:
            nvar = room > 100 ? 100 + rng.below(static_cast<std::uint64_t>(room - 99)) : room;
            break;
        default:
            nvar = 1 + rng.below(17);
            break;
    }
    return static_cast<std::int32_t>(std::min(nvar, room));
}

// How one case spreads its special values: the share of NaN and infinite
// cells (one in nan_rate, one in infinity_rate; 0 for none), how often the
// reference observation holds them, and how often a weight is special.
struct NanMix {
    std::uint64_t nan_rate;
    std::uint64_t infinity_rate;
    std::uint64_t reference_rate;
    std::uint64_t weight_rate;
    bool hit(SplitMix64& rng, std::uint64_t rate) const { return rate != 0 && rng.one_in(rate); }
};

NanMix nan_mix(SplitMix64& rng) {
    // No NaN values at all in some cases: then NaN weights alone decide.
    static const std::uint64_t nan_rates[] = {0, 2, 5, 16, 64, 400};
    static const std::uint64_t infinity_rates[] = {0, 4, 16, 100};
    static const std::uint64_t reference_rates[] = {0, 0, 1, 2, 4};
    static const std::uint64_t weight_rates[] = {0, 0, 2, 6, 30};
    return {pick(rng, nan_rates), pick(rng, infinity_rates), pick(rng, reference_rates),
            pick(rng, weight_rates)};
}

double infinity(SplitMix64& rng) {
    return from_bits(rng.one_in(2) ? kPlusInfinity : kMinusInfinity);
}

// A value of the column's kind with its share of NaNs and infinities.
double nan_rich_value(SplitMix64& rng, std::int32_t code, const NanMix& mix,
                      std::uint64_t nan_rate) {
    if (mix.hit(rng, nan_rate)) return distinct_nan(rng);
    if (mix.hit(rng, mix.infinity_rate)) return infinity(rng);
    if (code <= PLOVRIN_SYMMETRIC_BINARY) {
        static const std::uint64_t binary[] = {0x0000000000000000u, 0x8000000000000000u,
                                               0x3FF0000000000000u, 0x3FF0000000000000u,
                                               0x4000000000000000u};
        return from_bits(pick(rng, binary));
    }
    if (code == PLOVRIN_NOMINAL) return static_cast<double>(rng.below(4));
    return moderate(rng);
}

double nan_rich_weight(SplitMix64& rng, const NanMix& mix) {
    if (mix.hit(rng, mix.weight_rate)) {
        switch (rng.below(6)) {
            case 0:
                return from_bits(kPlusInfinity);
            case 1:
                return from_bits(kMinusInfinity);
            case 2:
                return rng.one_in(2) ? 0.0 : -0.0;
            default:
                return distinct_nan(rng);
        }
    }
    static const double ordinary[] = {1.0, 1.0, 0.5, 2.0, 0.25, 3.0, -1.0};
    return pick(rng, ordinary);
}

}  // namespace

RandomCase nan_rich_case(SplitMix64& rng, std::int64_t max_elements) {
    RandomCase c;
    c.nobs = walk_shape_nobs(rng, max_elements);
    c.nvar = walk_shape_nvar(rng, c.nobs, max_elements);
    switch (rng.below(4)) {
        case 0:
            c.mode = PLOVRIN_METRIC_MODE, c.metric = PLOVRIN_EUCLIDEAN;
            break;
        case 1:
            c.mode = PLOVRIN_METRIC_MODE, c.metric = PLOVRIN_MANHATTAN;
            break;
        default:
            c.mode = PLOVRIN_MIXED_MODE, c.metric = PLOVRIN_MANHATTAN;
            break;
    }
    c.null_unread = rng.one_in(2);

    const NanMix mix = nan_mix(rng);
    // Quantitative variables carry NaNs into mixed results, so they are
    // mostly the most common; the others show that their NaNs count as they
    // should. Where nominal and binary variables prevail, a NaN weight often
    // makes the weight sum NaN while the mismatch sum stays a number, so the
    // order in which NaN weights meet shows in the result.
    static const std::int32_t codes[] = {4, 4, 4, 5, 1000, kMax, 3, 3, 2, 1, 0, -1};
    static const std::int32_t few_quantitative[] = {3, 3, 3, 2, 2, 1, 0, -1, 4};
    const bool quantitative_prevail = !rng.one_in(3);
    for (std::int32_t j = 0; j < c.nvar; ++j) {
        c.vartype.push_back(quantitative_prevail ? pick(rng, codes) : pick(rng, few_quantitative));
        c.weights.push_back(nan_rich_weight(rng, mix));
    }

    const std::int64_t nobs = c.nobs;
    c.data.resize(static_cast<std::size_t>(nobs * c.nvar));
    for (std::int32_t j = 0; j < c.nvar; ++j) {
        const std::int32_t code = c.vartype[static_cast<std::size_t>(j)];
        double* column = c.data.data() + j * nobs;
        column[0] = nan_rich_value(rng, code, mix, mix.reference_rate);
        // Some columns are NaN-rich and the rest clean, so that the first
        // NaN in variable order often lies past the first columns.
        const std::uint64_t rate = rng.one_in(3) ? mix.nan_rate : 0;
        for (std::int64_t i = 1; i < nobs; ++i) {
            // The reference's own bits now and then: equal infinities, a NaN
            // against the same NaN, a difference of exactly zero.
            column[i] = rng.one_in(4) ? column[0] : nan_rich_value(rng, code, mix, rate);
        }
    }
    return c;
}

std::int64_t random_case_count() {
    const char* text = std::getenv("PLOVRIN_RANDOM_CASES");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : kDefaultRandomCases;
}

}  // namespace plovrin_test
