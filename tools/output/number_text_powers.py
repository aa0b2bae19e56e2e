#!/usr/bin/env python3
"""Writes number_text_powers.inc, the powers of ten of number_text.cpp, and
proves on the way what the conversion there relies on; and the doubles that
come nearest to breaking it, for its tests.

    number_text_powers.py TABLE CASES          writes both
    number_text_powers.py --check TABLE CASES  checks everything and that
                                               the files are what it writes

The conversion (number_text.cpp) finds the shortest digits of a double
v = c 2^q by scaling the three numbers x = cbl, cb, cbr (4c - 2 or 4c - 1,
4c, 4c + 2: the rounding interval's ends and v, in units of 2^(q-2)) by
2^q 10^-k and rounding down. It needs each u = x 2^q 10^-k as
floor(u), with a flag that says whether u is a whole number. It computes
P = y g / 2^128 with y = x 2^h, where g is 10^-k 2^(127 - b) rounded up
(b = floor(log2(10^-k)), so g has 128 bits) and h = q + b + 1. Then
P - u = y (g - G) / 2^128 with 0 < g - G <= 1, G the unrounded value, and
y < 2^59, so 0 < P - u < 2^-69. The conversion takes floor(P) for floor(u)
and calls u whole when the fraction of P is below 2^-69. Both are right
for every double if no u that is not whole lies within 2^-69 of a whole
number; this script proves that, for every exponent, with the minimum and
maximum of m a mod b over a range of m (a / b the scale in lowest terms).
"""
import math
import sys
from fractions import Fraction

# What number_text.cpp assumes of the double format and of this table.
Q_MIN, Q_MAX = -1074, 971  # c 2^q: subnormals have q = -1074, c < 2^52
MANTISSA_BITS = 52
LOG_SHIFT = 20
LOG10_2 = 315653  # log10(2) 2^20, rounded
LOG10_THREE_QUARTERS = -131008  # log10(3/4) 2^20, rounded
LOG2_10 = 3483294  # log2(10) 2^20, rounded
CLOSENESS = 69  # no u that is not whole lies within 2^-69 of a whole number


def floor_log10(f):
    """floor(log10(f)) of a positive Fraction, exactly."""
    k = len(str(f.numerator)) - len(str(f.denominator))
    while Fraction(10) ** k > f:
        k -= 1
    while Fraction(10) ** (k + 1) <= f:
        k += 1
    return k


def floor_log2(f):
    b = f.numerator.bit_length() - f.denominator.bit_length()
    while Fraction(2) ** b > f:
        b -= 1
    while Fraction(2) ** (b + 1) <= f:
        b += 1
    return b


def residue_range(a, b, top):
    """The least and the greatest of m a mod b over 1 <= m <= top, for
    0 < a < b with a and b coprime and top < b (so that none is 0), each
    with an m that gives it.

    Walks the best approximations of a / b from below (m a - n b = low > 0)
    and from above (n b - m a = high > 0), each step subtracting the
    smaller residue from the larger as often as it stays positive and m
    stays within top: every record residue is met on the way."""
    m_low, low = 1, a
    m_high, high = 0, b
    while True:
        if low < high:
            steps = min((high - 1) // low, (top - m_high) // m_low)
            if steps == 0:
                break
            m_high += steps * m_low
            high -= steps * low
        else:
            steps = min((low - 1) // high, (top - m_low) // m_high) if m_high else 0
            if steps == 0:
                break
            m_low += steps * m_high
            low -= steps * high
    return (low, m_low), ((b - high, m_high) if m_high else (low, m_low))


def check_residue_range():
    import random

    rng = random.Random(7)
    for _ in range(3000):
        b = rng.randint(2, 400)
        a = rng.randint(1, b - 1)
        if math.gcd(a, b) != 1:
            continue
        top = rng.randint(1, b - 1)
        residues = [m * a % b for m in range(1, top + 1)]
        (least, m_least), (greatest, m_greatest) = residue_range(a, b, top)
        assert (least, greatest) == (min(residues), max(residues)), (a, b, top)
        assert m_least * a % b == least and m_greatest * a % b == greatest


def spacing_k(q, irregular):
    """k of the conversion: 10^k at most the width of the rounding interval."""
    return floor_log10(Fraction(2) ** q * (Fraction(3, 4) if irregular else 1))


def check_formulas():
    for q in range(Q_MIN, Q_MAX + 1):
        assert (q * LOG10_2) >> LOG_SHIFT == spacing_k(q, False), q
        assert (q * LOG10_2 + LOG10_THREE_QUARTERS) >> LOG_SHIFT == spacing_k(q, True), q
    for e in range(-400, 401):
        assert (e * LOG2_10) >> LOG_SHIFT == floor_log2(Fraction(10) ** e), e


def power(k):
    """g for 10^-k, and b = floor(log2(10^-k))."""
    ten = Fraction(10) ** -k
    b = floor_log2(ten)
    scaled = ten * Fraction(2) ** (127 - b)
    assert 2**127 <= scaled < 2**128
    g = scaled.numerator // scaled.denominator + 1
    assert g < 2**128
    return g, b


def pattern(c, q):
    """The bits of c 2^q, or None where that is no double of this form."""
    if q == Q_MIN and 1 <= c < 2**MANTISSA_BITS:
        return c  # subnormal
    if 2**MANTISSA_BITS <= c < 2 ** (MANTISSA_BITS + 1) and Q_MIN <= q <= Q_MAX:
        return (q - Q_MIN + 1) << MANTISSA_BITS | (c - 2**MANTISSA_BITS)
    return None


def check_closeness(k_of):
    """Every u that is not whole is at least 2^-CLOSENESS from a whole number.
    Returns the closest seen, as -log2 of the distance, and the doubles
    whose v or interval end comes nearest to a whole number, for each q."""
    closest = 0.0
    limit = Fraction(1, 2**CLOSENESS)
    cases = set()

    def note(fraction):
        nonlocal closest
        if fraction == 0:
            return
        near = min(fraction, 1 - fraction)
        assert near >= limit, near
        closest = max(closest, -math.log2(near))

    for q in range(Q_MIN, Q_MAX + 1):
        k = k_of(q, False)
        # Regular spacing: x = 2m, m from 1 (subnormals) to 2^54 + 1.
        scale = Fraction(2) ** (q + 1) * Fraction(10) ** -k
        a, b = scale.numerator % scale.denominator, scale.denominator
        if b > 1:
            top = 2 ** (MANTISSA_BITS + 2) + 1
            assert top < b or b < 2**CLOSENESS
            if top < b:
                for residue, m in residue_range(a, b, top):
                    note(Fraction(residue, b))
                    # x = 2m is v (4c), the left end (4c - 2) or the right (4c + 2).
                    for offset in (0, 2, -2):
                        if (2 * m + offset) % 4 == 0:
                            cases.add(pattern((2 * m + offset) // 4, q))
            # Otherwise every residue is a multiple of 1 / b > 2^-69.
        if q > Q_MIN:
            # Irregular spacing: c = 2^52 on its own, x = 4c - 1, 4c, 4c + 2.
            k = k_of(q, True)
            c = 2**MANTISSA_BITS
            for x in (4 * c - 1, 4 * c, 4 * c + 2):
                u = x * Fraction(2) ** q * Fraction(10) ** -k
                note(u - u.numerator // u.denominator)
    cases.discard(None)
    return closest, sorted(cases)


def case_file(cases):
    lines = [
        "// Generated by tools/output/number_text_powers.py; do not edit. The",
        "// doubles whose v or rounding interval end, scaled as the conversion",
        "// scales them, comes nearest to a whole number for its exponent.",
        "// clang-format off",
    ]
    for at in range(0, len(cases), 4):
        lines.append("    " + " ".join("0x%016X," % c for c in cases[at : at + 4]))
    lines += ["// clang-format on", ""]
    return "\n".join(lines)


def table():
    ks = [spacing_k(q, irregular) for q in range(Q_MIN, Q_MAX + 1) for irregular in (False, True)]
    k_min, k_max = min(ks), max(ks)
    for q in range(Q_MIN, Q_MAX + 1):
        for irregular in (False, True):
            k = spacing_k(q, irregular)
            h = q + power(k)[1] + 1
            assert 1 <= h <= 4, (q, h)  # so y = x 2^h < 2^59
    lines = [
        "// Generated by number_text_powers.py, which also proves what",
        "// the conversion (number_text_core.h) relies on; do not edit.",
        "// clang-format off",
        "inline constexpr int log_shift = %d;" % LOG_SHIFT,
        "inline constexpr std::int64_t log10_2 = %d;  // log10(2) 2^20, rounded" % LOG10_2,
        "inline constexpr std::int64_t log10_three_quarters = %d;  // log10(3/4) 2^20, rounded"
        % LOG10_THREE_QUARTERS,
        "inline constexpr std::int64_t log2_10 = %d;  // log2(10) 2^20, rounded" % LOG2_10,
        "inline constexpr int closeness = %d;" % CLOSENESS,
        "inline constexpr int k_min = %d, k_max = %d;" % (k_min, k_max),
        "// 10^-k 2^(127 - floor(log2(10^-k))), rounded up, for k from k_min.",
        "inline constexpr Power powers[] = {",
    ]
    for k in range(k_min, k_max + 1):
        g = power(k)[0]
        lines.append("    {0x%016X, 0x%016X},  // 10^%d" % (g >> 64, g & (2**64 - 1), -k))
    lines += ["};", "// clang-format on", ""]
    return "\n".join(lines)


def main():
    check_residue_range()
    check_formulas()
    closest, cases = check_closeness(spacing_k)
    texts = [table(), case_file(cases)]
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        for path, text in zip(sys.argv[2:], texts):
            with open(path) as f:
                if f.read() != text:
                    sys.exit("%s is not what this script writes" % path)
        print("powers of ten checked; the closest u to a whole number is 2^-%.1f away" % closest)
    elif len(sys.argv) == 3:
        for path, text in zip(sys.argv[1:], texts):
            with open(path, "w") as f:
                f.write(text)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
