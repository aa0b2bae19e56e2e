// The shortest decimals of number_text.cpp and their digits for eight
// numbers at once, on the vector units of processors with AVX-512 and its
// 52-bit multiplications (IFMA): the same integers, exactly, so the same
// proof holds. A product of y < 2^59 and a power g < 2^128 is made of 52-bit
// limbs, y = y0 + y1 2^52 and g = g0 + g1 2^52 + g2 2^104, each partial
// product's low and high 52 bits added where they belong, the carries passed
// up after. Divisions by powers of ten go through doubles, corrected by one
// where the rounding went over.
// GCC 12's AVX-512 header leaves a vector uninitialized on purpose (an
// operand the instruction ignores) and warns about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <array>
#include <cstddef>

#include "output/number_text_core.h"

namespace plovrin::tool::number_text {

namespace {

using V = __m512i;

constexpr std::uint64_t limb_mask = (std::uint64_t{1} << 52) - 1;

// The powers as limbs: g0, g1 and g2 (24 bits).
constexpr auto limbs = [] {
    std::array<std::uint64_t, 3 * (k_max - k_min + 1)> table{};
    for (std::size_t i = 0; i < table.size() / 3; ++i) {
        table[3 * i] = powers[i].low & limb_mask;
        table[3 * i + 1] = (powers[i].low >> 52 | powers[i].high << 12) & limb_mask;
        table[3 * i + 2] = powers[i].high >> 40;
    }
    return table;
}();

V broadcast(std::uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }

// A number of four limbs, 52 bits in each but the top one.
struct Wide {
    V limb[4];
};

// Carries passed up, each limb below the top one left with its 52 bits
// (an arithmetic shift passes borrows as carries of -1).
Wide carried(V a, V b, V c, V d) {
    const V mask = broadcast(limb_mask);
    b = _mm512_add_epi64(b, _mm512_srai_epi64(a, 52));
    c = _mm512_add_epi64(c, _mm512_srai_epi64(b, 52));
    d = _mm512_add_epi64(d, _mm512_srai_epi64(c, 52));
    return {{_mm512_and_si512(a, mask), _mm512_and_si512(b, mask), _mm512_and_si512(c, mask), d}};
}

// As round_to_odd in number_text.cpp: the whole part (bits 128 up) with
// its lowest bit set when the fraction from 2^-69 up is not 0.
V round_to_odd(const Wide& x) {
    const V whole =
        _mm512_or_si512(_mm512_srli_epi64(x.limb[2], 24), _mm512_slli_epi64(x.limb[3], 28));
    const V part = _mm512_or_si512(_mm512_srli_epi64(x.limb[1], 128 - closeness - 52),
                                   _mm512_and_si512(x.limb[2], broadcast((1u << 24) - 1)));
    return _mm512_mask_or_epi64(whole, _mm512_test_epi64_mask(part, part), whole, broadcast(1));
}

// q = x / d and x - q d for x < 2^57 and d = 10^8 or 10^16, x / d < 2^32:
// the double's quotient is one off at the most.
void divide(V x, std::uint64_t d, V& q, V& r) {
    q = _mm512_cvttpd_epu64(
        _mm512_mul_pd(_mm512_cvtepu64_pd(x), _mm512_set1_pd(1.0 / static_cast<double>(d))));
    r = _mm512_sub_epi64(x, _mm512_mullo_epi64(q, broadcast(d)));
    const __mmask8 under = _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512());
    const __mmask8 over = _mm512_cmpge_epi64_mask(r, broadcast(d));
    q = _mm512_mask_sub_epi64(q, under, q, broadcast(1));
    r = _mm512_mask_add_epi64(r, under, r, broadcast(d));
    q = _mm512_mask_add_epi64(q, over, q, broadcast(1));
    r = _mm512_mask_sub_epi64(r, over, r, broadcast(d));
}

// The eight digits of each lane's x < 10^8, one in each byte, the first in
// the lowest, as sixteen_digits in number_text.cpp splits them.
V eight_digits(V x) {
    const V q4 = _mm512_srli_epi64(_mm512_mul_epu32(x, broadcast(109951163)), 40);
    const V r4 = _mm512_sub_epi64(x, _mm512_mul_epu32(q4, broadcast(10000)));
    const V x4 = _mm512_or_si512(q4, _mm512_slli_epi64(r4, 32));
    const V q2 = _mm512_srli_epi16(_mm512_mulhi_epu16(x4, _mm512_set1_epi32(5243)), 3);
    const V r2 = _mm512_sub_epi16(x4, _mm512_mullo_epi16(q2, _mm512_set1_epi32(100)));
    const V x2 = _mm512_or_si512(q2, _mm512_slli_epi32(r2, 16));
    const V q1 = _mm512_mulhi_epu16(x2, _mm512_set1_epi16(6554));
    const V r1 = _mm512_sub_epi16(x2, _mm512_mullo_epi16(q1, _mm512_set1_epi16(10)));
    return _mm512_or_si512(q1, _mm512_slli_epi16(r1, 8));
}

}  // namespace

bool digit_text8_avx512(const double* values, DigitTexts8& texts) {
    static_assert(128 - closeness > 52 && 128 - closeness - 52 < 24);
    const V zero = _mm512_setzero_si512(), one = broadcast(1);
    const V bits = _mm512_loadu_si512(values);
    const V field = _mm512_and_si512(_mm512_srli_epi64(bits, 52), broadcast(0x7FF));
    const V fraction = _mm512_and_si512(bits, broadcast(hidden_bit - 1));
    const __mmask8 normal = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(field, one), broadcast(0x7FE));
    if ((normal & _mm512_test_epi64_mask(fraction, fraction)) != 0xFF) return false;

    const V c = _mm512_or_si512(fraction, broadcast(hidden_bit));
    const V q = _mm512_sub_epi64(field, broadcast(1075));
    const V k = _mm512_srai_epi64(_mm512_mullo_epi64(q, broadcast(log10_2)), log_shift);
    const V h = _mm512_add_epi64(
        _mm512_add_epi64(
            q, _mm512_srai_epi64(_mm512_mullo_epi64(_mm512_sub_epi64(zero, k), broadcast(log2_10)),
                                 log_shift)),
        one);
    const V index = _mm512_mullo_epi64(_mm512_sub_epi64(k, broadcast(k_min)), broadcast(3));
    const auto* table = reinterpret_cast<const long long*>(limbs.data());
    const V g0 = _mm512_i64gather_epi64(index, table, 8);
    const V g1 = _mm512_i64gather_epi64(_mm512_add_epi64(index, one), table, 8);
    const V g2 = _mm512_i64gather_epi64(_mm512_add_epi64(index, broadcast(2)), table, 8);

    // v's product: y = 4c 2^h times g, over 2^128 as in number_text.cpp.
    const V y = _mm512_sllv_epi64(c, _mm512_add_epi64(h, broadcast(2)));
    const V y0 = _mm512_and_si512(y, broadcast(limb_mask)), y1 = _mm512_srli_epi64(y, 52);
    const V p0 = _mm512_madd52lo_epu64(zero, y0, g0);
    V p1 = _mm512_madd52hi_epu64(zero, y0, g0);
    p1 = _mm512_madd52lo_epu64(p1, y0, g1);
    p1 = _mm512_madd52lo_epu64(p1, y1, g0);
    V p2 = _mm512_madd52hi_epu64(zero, y0, g1);
    p2 = _mm512_madd52hi_epu64(p2, y1, g0);
    p2 = _mm512_madd52lo_epu64(p2, y0, g2);
    p2 = _mm512_madd52lo_epu64(p2, y1, g1);
    V p3 = _mm512_madd52hi_epu64(zero, y0, g2);
    p3 = _mm512_madd52hi_epu64(p3, y1, g1);
    p3 = _mm512_madd52lo_epu64(p3, y1, g2);  // y1 g2 < 2^31: no high half
    const Wide v = carried(p0, p1, p2, p3);
    // R's ends: v's product less and more g 2^(h+1), as limbs.
    const V up = _mm512_add_epi64(h, one), down = _mm512_sub_epi64(broadcast(52), up);
    const V mask = broadcast(limb_mask);
    const V d0 = _mm512_and_si512(_mm512_sllv_epi64(g0, up), mask);
    const V d1 = _mm512_or_si512(_mm512_and_si512(_mm512_sllv_epi64(g1, up), mask),
                                 _mm512_srlv_epi64(g0, down));
    const V d2 = _mm512_or_si512(_mm512_sllv_epi64(g2, up), _mm512_srlv_epi64(g1, down));
    const Wide right = carried(_mm512_add_epi64(v.limb[0], d0), _mm512_add_epi64(v.limb[1], d1),
                               _mm512_add_epi64(v.limb[2], d2), v.limb[3]);
    const Wide left = carried(_mm512_sub_epi64(v.limb[0], d0), _mm512_sub_epi64(v.limb[1], d1),
                              _mm512_sub_epi64(v.limb[2], d2), v.limb[3]);
    const V vb = round_to_odd(v);
    const V open = _mm512_and_si512(c, one);
    const V vbl = _mm512_add_epi64(round_to_odd(left), open);
    const V vbr = _mm512_sub_epi64(round_to_odd(right), open);

    // s / 10: its top 25 bits by a 32-bit multiplication, and the rest,
    // below 10 2^32, as a double: (x + 1/2) / 10 is at least 1/20 from a
    // whole number, more than the two roundings can move it.
    const V s = _mm512_srli_epi64(vb, 2);
    const V s_high = _mm512_srli_epi64(s, 32);
    const V q_high = _mm512_srli_epi64(_mm512_mul_epu32(s_high, broadcast(0xCCCCCCCD)), 35);
    const V rest = _mm512_or_si512(
        _mm512_slli_epi64(_mm512_sub_epi64(s_high, _mm512_mullo_epi64(q_high, broadcast(10))), 32),
        _mm512_and_si512(s, broadcast(0xFFFFFFFF)));
    const __m512d tenth = _mm512_mul_pd(
        _mm512_add_pd(_mm512_cvtepu64_pd(rest), _mm512_set1_pd(0.5)), _mm512_set1_pd(0.1));
    const V s10 = _mm512_mullo_epi64(
        _mm512_add_epi64(_mm512_slli_epi64(q_high, 32), _mm512_cvttpd_epu64(tenth)), broadcast(10));
    const V t10 = _mm512_add_epi64(s10, broadcast(10));

    // As choose() in number_text.cpp, with masks.
    const __mmask8 s10_in = _mm512_cmple_epu64_mask(vbl, _mm512_slli_epi64(s10, 2));
    const __mmask8 t10_in = _mm512_cmple_epu64_mask(_mm512_slli_epi64(t10, 2), vbr);
    const __mmask8 s_in = _mm512_cmple_epu64_mask(vbl, _mm512_slli_epi64(s, 2));
    const __mmask8 t_in =
        _mm512_cmple_epu64_mask(_mm512_slli_epi64(_mm512_add_epi64(s, one), 2), vbr);
    const __mmask8 above_midpoint = _mm512_cmpgt_epu64_mask(
        _mm512_add_epi64(_mm512_and_si512(vb, broadcast(3)), _mm512_and_si512(s, one)),
        broadcast(2));
    const auto up_one = static_cast<__mmask8>(~s_in | (t_in & above_midpoint));
    V digits = _mm512_mask_add_epi64(s, up_one, s, one);
    digits = _mm512_mask_mov_epi64(digits, t10_in, t10);
    digits = _mm512_mask_mov_epi64(digits, s10_in, s10);

    // As digit_text in number_text.cpp: seventeen digits, `first` and two
    // words of eight.
    const V e16 = broadcast(10000000000000000);
    const __mmask8 sixteen = _mm512_cmplt_epu64_mask(digits, e16);
    digits = _mm512_mask_mullo_epi64(digits, sixteen, digits, broadcast(10));
    const V e = _mm512_add_epi64(_mm512_mask_sub_epi64(k, sixteen, k, one), broadcast(16));
    V first, below, high, low;
    divide(digits, 10000000000000000, first, below);
    divide(below, 100000000, high, low);
    const V front = eight_digits(high), back = eight_digits(low);
    // Trailing zero digits: zero bytes at the top of the words.
    const V trailing = _mm512_mask_add_epi64(_mm512_srli_epi64(_mm512_lzcnt_epi64(back), 3),
                                             _mm512_testn_epi64_mask(back, back),
                                             _mm512_srli_epi64(_mm512_lzcnt_epi64(back), 3),
                                             _mm512_srli_epi64(_mm512_lzcnt_epi64(front), 3));
    const V zeros = broadcast(0x3030303030303030);
    _mm512_store_si512(texts.front, _mm512_or_si512(front, zeros));
    _mm512_store_si512(texts.back, _mm512_or_si512(back, zeros));
    _mm512_store_si512(texts.first, _mm512_add_epi64(first, broadcast('0')));
    _mm512_store_si512(texts.n, _mm512_sub_epi64(broadcast(17), trailing));
    _mm512_store_si512(texts.e, e);
    return true;
}

}  // namespace plovrin::tool::number_text
