#!/usr/bin/env python3
"""Writes the NaN seeds of the cldaisy fuzz targets into fuzz/corpus/cldaisy/.

Each seed is one whole call in the byte layout that call_decoder.cpp reads,
built so that the results are NaNs whose sign, quiet bit and payload show
which rule made them: quiet and signalling NaNs of both signs with payloads
of their own, NaNs on both sides of one variable, NaNs in the reference
observation, equal infinities meeting, infinite, zero and NaN weights, NaNs
in nominal and binary variables, in every shape the walks take (two and
three observations, the register shapes up to 33, blocks with partial last
ones and tiles, long observations). Both cldaisy targets start from the same
corpus, so every seed reaches the dispatching and the baseline walks.

The seeds are named by what they probe. Run it again after a change of the
decoder's layout; the values are drawn from a generator seeded by the name,
so the output does not change otherwise.

    fuzz/write_nan_seeds.py [DIRECTORY]
"""

import random
import struct
import sys
from pathlib import Path

QUIET = 0x0008000000000000
SIGN = 0x8000000000000000
EXPONENT = 0x7FF0000000000000
PLUS_INF = 0x7FF0000000000000
MINUS_INF = 0xFFF0000000000000


def bits_of(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def u32(n):
    return struct.pack("<I", n)


def u64(n):
    return struct.pack("<Q", n)


# Values the decoder's special-value selector gives in one byte.
SHORT_VALUES = {bits_of(0.0): 0, bits_of(-0.0): 1, bits_of(1.0): 2, bits_of(-1.0): 3,
                bits_of(0.5): 4, bits_of(2.0): 5, PLUS_INF: 12, MINUS_INF: 13,
                bits_of(3.0): 28}
EXACT_VALUE = 31  # the selector followed by the value's 64 bits

# Weights the decoder's weight selector gives in one byte.
SHORT_WEIGHTS = {bits_of(0.5): 0, bits_of(0.75): 1, bits_of(0.0): 2, bits_of(-0.0): 3,
                 bits_of(-1.0): 4, bits_of(2.0): 5, bits_of(0.25): 6, PLUS_INF: 11,
                 MINUS_INF: 12, bits_of(3.0): 19, bits_of(1.0): 23}
EXACT_WEIGHT = 18

# Index of each type code in the decoder's table of codes.
TYPE_INDEX = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 7: 6, 1000: 7, -1: 8}

ROUNDING = {"nearest": 0, "upward": 5, "downward": 6, "toward zero": 7}
# The upper bits of the same byte: MXCSR's denormal modes on x86.
DENORMALS = {"": 0, "flush to zero": 29 << 3, "denormals are zero": 30 << 3, "both": 31 << 3}
ERRNO_ERANGE = 2  # errno before the call: neither 0 nor EDOM


def value(b):
    if b in SHORT_VALUES:
        return bytes([SHORT_VALUES[b]])
    return bytes([EXACT_VALUE]) + u64(b)


def weight(b):
    if b in SHORT_WEIGHTS:
        return bytes([SHORT_WEIGHTS[b]])
    return bytes([EXACT_WEIGHT]) + u64(b)


class Call:
    """One call: a matrix of 64-bit patterns, column-major, with weights and
    type codes in mixed mode."""

    def __init__(self, name, nobs, nvar, measure, rounding="nearest", denormals=""):
        self.name, self.nobs, self.nvar = name, nobs, nvar
        self.measure, self.rounding, self.denormals = measure, rounding, denormals
        self.rng = random.Random(name)
        self.types = [self.rng.choice([4, 4, 5, 3, 2, 1]) for _ in range(nvar)]
        self.weights = [bits_of(self.rng.choice([1.0, 1.0, 0.5, 2.0, 0.75])) for _ in range(nvar)]
        self.data = [self.finite() for _ in range(nobs * nvar)]

    def finite(self):
        if self.rng.random() < 0.85:
            return self.rng.choice(list(SHORT_VALUES)[:6] + [bits_of(3.0)])
        return bits_of(self.rng.randint(-4000, 4000) / 64)

    def nan(self, quiet=None, negative=None):
        quiet = self.rng.random() < 0.5 if quiet is None else quiet
        negative = self.rng.random() < 0.5 if negative is None else negative
        payload = self.rng.randrange(1, 1 << 51)
        return (SIGN if negative else 0) | EXPONENT | (QUIET if quiet else 0) | payload

    def set(self, row, column, b):
        self.data[column * self.nobs + row] = b

    def get(self, row, column):
        return self.data[column * self.nobs + row]

    def scatter(self, share, columns=None):
        for j in columns if columns is not None else range(self.nvar):
            for i in range(1, self.nobs):
                if self.rng.random() < share:
                    self.set(i, j, self.nan())

    def encode(self):
        mixed = self.measure == "mixed"
        out = bytearray()
        assert 2 <= self.nobs <= 4096 and 1 <= self.nvar <= 300
        out += bytes([6]) + u32(self.nobs - 2)          # nobs: 2 + below(4095)
        out += bytes([3]) + u32(self.nvar - 1)          # nvar: 1 + below(300)
        out += bytes([0 if mixed else 7])               # mode: 1 or 0
        out += bytes([0 if self.measure == "euclidean" else 7])  # metric: 1 or 0
        out += bytes([ROUNDING[self.rounding] | DENORMALS[self.denormals], ERRNO_ERANGE])
        out += bytes([0, 1])                            # a dissim; not only finite values
        out += bytes([0b11100100])                      # array offsets 0, 1, 2, 3
        if mixed:
            out += bytes([1]) + bytes(TYPE_INDEX[t] for t in self.types)
            out += bytes([2]) + b"".join(weight(w) for w in self.weights)
        for j in range(self.nvar):
            out += bytes([0x80])                        # a column of special values
            out += b"".join(value(self.get(i, j)) for i in range(self.nobs))
        return bytes(out)


def seeds():
    inf, minus_inf = PLUS_INF, MINUS_INF
    for measure in ("euclidean", "manhattan"):
        # Two observations: several NaNs in one observation, the first wins.
        c = Call(f"nan-{measure}-2x9-first-of-several-nans", 2, 9, measure)
        c.set(1, 2, c.nan(negative=True)); c.set(1, 5, c.nan(quiet=False)); c.set(0, 7, c.nan())
        yield c
        # Three observations: NaNs on both sides of one variable, the
        # reference's wins; a signalling reference NaN is made quiet.
        c = Call(f"nan-{measure}-3x5-both-sides-reference-wins", 3, 5, measure)
        c.set(0, 1, c.nan(quiet=False, negative=True)); c.set(1, 1, c.nan()); c.set(2, 1, c.nan(quiet=True))
        yield c
        # The register shapes: equal infinities meet in variable 1, NaNs after.
        c = Call(f"nan-{measure}-9x7-equal-infinities-then-nans", 9, 7, measure)
        c.set(0, 0, inf)
        for i in range(1, 9, 2):
            c.set(i, 0, inf)
        c.scatter(0.3, columns=range(2, 7))
        yield c
        # The largest register shape: the last lane and a reference NaN.
        c = Call(f"nan-{measure}-33x4-last-lane-and-reference", 33, 4, measure)
        c.set(32, 0, c.nan(quiet=False)); c.set(0, 3, c.nan(negative=True))
        yield c
        # Blocks read one column at a time: first and last observations.
        c = Call(f"nan-{measure}-34x6-block-ends", 34, 6, measure)
        c.set(1, 0, c.nan()); c.set(33, 5, c.nan()); c.set(0, 4, c.nan()); c.set(33, 4, c.nan())
        yield c
        # Tiles with a partial last tile: a reference NaN in the last column.
        c = Call(f"nan-{measure}-257x9-partial-tile-reference-nan", 257, 9, measure)
        c.scatter(0.05); c.set(0, 8, c.nan(quiet=False))
        yield c
        # Blocks of 1024 with a partial last one: NaNs at the block edge and
        # at the end, equal infinities in between.
        c = Call(f"nan-{measure}-1030x3-block-edge-and-end", 1030, 3, measure)
        for row in (1023, 1024, 1025, 1029):
            c.set(row, c.rng.randrange(3), c.nan())
        c.set(0, 1, minus_inf)
        for i in range(1000, 1030, 3):
            c.set(i, 1, minus_inf)
        yield c
        # A long observation: the last columns are read lane by lane.
        c = Call(f"nan-{measure}-3x300-last-column", 3, 300, measure)
        c.set(1, 299, c.nan(negative=True)); c.set(2, 298, c.nan(quiet=False)); c.set(2, 299, c.nan())
        yield c
    # Under other rounding modes.
    c = Call("nan-euclidean-40x5-scattered-upward", 40, 5, "euclidean", "upward")
    c.scatter(0.2)
    yield c
    c = Call("nan-mixed-40x5-scattered-downward", 40, 5, "mixed", "downward")
    c.scatter(0.2)
    yield c
    # With denormals flushed and read as zero: subnormal values and weights
    # beside the NaNs.
    subnormal, negative_subnormal = 0x0000000000000003, 0x800FFFFFFFFFFFFF
    c = Call("nan-euclidean-64x7-subnormals-flushed", 64, 7, "euclidean", "nearest", "both")
    for j in range(7):
        for i in range(0, 64, 3):
            c.set(i, j, subnormal if (i + j) % 2 else negative_subnormal)
    c.scatter(0.1)
    yield c
    c = Call("nan-mixed-257x5-denormals-are-zero-upward", 257, 5, "mixed", "upward",
             "denormals are zero")
    c.types = [4, 4, 2, 4, 3]
    c.weights[0] = subnormal; c.weights[3] = c.nan(quiet=False)
    for i in range(1, 257, 2):
        c.set(i, 0, negative_subnormal)
    c.scatter(0.05, columns=[1, 3])
    yield c
    c = Call("nan-manhattan-1025x2-flush-to-zero-toward-zero", 1025, 2, "manhattan",
             "toward zero", "flush to zero")
    for i in range(0, 1025, 2):
        c.set(i, 1, subnormal)
    c.scatter(0.03)
    yield c

    # Mixed mode.
    c = Call("nan-mixed-2x9-nan-weights-and-values", 2, 9, "mixed")
    c.types = [4, 4, 3, 4, 2, 4, 4, 1, 4]
    c.weights[1] = c.nan(quiet=False); c.weights[5] = c.nan(negative=True); c.weights[7] = c.nan()
    c.set(1, 3, c.nan()); c.set(0, 6, c.nan(quiet=False))
    yield c
    # 0 * inf under an infinite weight, inf * 0 under a zero weight, and
    # +inf and -inf weights meeting in the weight sum.
    c = Call("nan-mixed-3x6-infinite-and-zero-weights", 3, 6, "mixed")
    c.types = [4, 4, 4, 3, 4, 4]
    c.weights = [inf, bits_of(0.0), minus_inf, bits_of(1.0), bits_of(1.0), inf]
    c.set(0, 0, bits_of(2.0)); c.set(1, 0, bits_of(2.0))
    c.set(0, 1, inf); c.set(2, 1, bits_of(1.0))
    yield c
    # NaNs in nominal and binary variables never make a result NaN; a NaN
    # weight on a variable that takes no part does not either.
    c = Call("nan-mixed-17x8-nominal-and-binary-nans", 17, 8, "mixed")
    c.types = [3, 2, 1, 3, 0, 2, 3, 1]
    c.weights[4] = c.nan()
    c.scatter(0.3)
    c.set(0, 3, c.nan(quiet=False))
    yield c
    # NaN weights in several variables against NaN values: the mismatch
    # sum's NaN wins the final division.
    c = Call("nan-mixed-300x9-nan-weights-against-nan-values", 300, 9, "mixed")
    c.types = [4, 4, 4, 4, 4, 3, 4, 4, 4]
    c.weights[2] = c.nan(quiet=False); c.weights[6] = c.nan(negative=True)
    c.scatter(0.05, columns=[0, 1, 3, 4, 7, 8])
    yield c
    # A reference NaN in a quantitative variable makes every lane NaN, in
    # blocks with a partial last one.
    c = Call("nan-mixed-1026x3-reference-nan-partial-block", 1026, 3, "mixed")
    c.types = [3, 4, 4]
    c.set(0, 1, c.nan(quiet=False, negative=True))
    c.scatter(0.02, columns=[2])
    yield c


def main():
    directory = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent / "corpus" / "cldaisy"
    for c in seeds():
        (directory / c.name).write_bytes(c.encode())


if __name__ == "__main__":
    main()
