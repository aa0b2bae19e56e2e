"""The numbers the library reads and writes, with the names include/plovrin.h
gives them (less the PLOVRIN_ prefix), and what every type code means.

Python cannot include the header; python/tests/test_codes.py reads it and
checks that every value here is the header's.
"""

# mode: mixed mode is the one value 1; every other value is metric mode.
METRIC_MODE = 0
MIXED_MODE = 1

# metric, read in metric mode only: Euclidean is the one value 1; every
# other value is the Manhattan distance.
EUCLIDEAN = 1
MANHATTAN = 2

# Type codes, one per variable, read in mixed mode only.
ASYMMETRIC_BINARY = 1
SYMMETRIC_BINARY = 2
NOMINAL = 3
QUANTITATIVE = 4

# The undefined marker: the result where no dissimilarity can be formed.
UNDEFINED = -1.0


def kind(code):
    """The one of the four type codes that a 32-bit code means: the library
    reads 0 and every negative code as asymmetric binary, and every code
    above 4 as quantitative."""
    if code <= ASYMMETRIC_BINARY:
        return ASYMMETRIC_BINARY
    if code >= QUANTITATIVE:
        return QUANTITATIVE
    return code


def is_binary(code):
    # One comparison: a binary warning asks this of every column.
    return code <= SYMMETRIC_BINARY
