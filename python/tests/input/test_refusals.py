"""Unusable data and arguments are refused before any library call, with
the argument, column or cell named: the data's shape and kind, metrics,
types and weights, counts beyond 32 bits, and the counts and positions that
choose rows and threads."""

import numpy as np
import pytest

import plovrin
from helpers import RecordingLibrary


class TestRefusals:
    @pytest.mark.parametrize("X, kwargs, error, message", [
        ([1.0, 2.0], {}, ValueError, r"data must be 2-D \(observations by variables\), not 1-D"),
        (np.zeros((2, 2, 2)), {}, ValueError, "not 3-D"),
        ([["a", "b"], ["c", "d"]], {}, ValueError,
         r"data row 0, column 0: 'a' is text, not a number \(metric mode reads numbers; give types"),
        ([[1, "2"], [2, 3]], {"types": ["quant", "quant"]}, ValueError,
         r"data row 0, column 1: '2' is text, not a number \(a quantitative column holds numbers\)"),
        ([[1, {}], [2, 3]], {}, TypeError, r"data row 0, column 1: {} is not a real number"),
        (np.ones((2, 2), dtype=complex), {}, TypeError, "data must be real numbers or text, not complex128"),
        (np.zeros((2, 2)), {"metric": "cosine"}, ValueError, r"unknown metric 'cosine' \(euclidean or manhattan\)"),
        (np.zeros((2, 2)), {"weights": [1, 1]}, ValueError, "weights apply to mixed mode only"),
        (np.zeros((2, 2)), {"types": [1, 2], "metric": "euclidean"}, ValueError, "metric applies to metric mode"),
        (np.zeros((2, 2)), {"types": [1]}, ValueError, "types has 1 entries but the data has 2 variables"),
        (np.zeros((2, 2)), {"types": ["asym", "ordinal"]}, ValueError, "unknown type 'ordinal'"),
        (np.zeros((2, 2)), {"types": [1, 2**31]}, ValueError,
         r"types\[1\]: type code 2147483648 does not fit in 32 bits"),
        (np.zeros((2, 2)), {"types": [1, -2**31 - 1]}, ValueError, "does not fit in 32 bits"),
        (np.zeros((2, 2)), {"types": [4, np.uint64(2**63)]}, ValueError, "does not fit in 32 bits"),
        (np.zeros((2, 2)), {"types": [1, True]}, TypeError, "a type is a name or an integer code, not True"),
        (np.zeros((2, 2)), {"types": [1, 2.0]}, TypeError,
         r"types\[1\]: a type is a name or an integer code, not 2.0"),
        (np.zeros((2, 2)), {"types": "as"}, TypeError, "not a string"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": [1]}, ValueError, r"one entry per variable \(2\)"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": [[1, 1]]}, ValueError, r"not of shape \(1, 2\)"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": ["a", "b"]}, TypeError, "weights must be real numbers"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": "ab"}, TypeError, "weights must be real numbers, not a string"),
    ])
    def test_unusable_input_is_refused_before_the_call(self, X, kwargs, error, message):
        lib = RecordingLibrary()
        with pytest.raises(error, match=message):
            plovrin.dissimilarity(X, library=lib, **kwargs)
        assert lib.calls == []

    @pytest.mark.parametrize("shape", [(2**31, 1), (2, 2**31)])
    def test_counts_beyond_32_bits(self, shape):
        huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=shape, strides=(0, 0))
        with pytest.raises(ValueError, match="each count must be at most 2147483647"):
            plovrin.dissimilarity(huge)


CALLS = {
    "dissimilarity": plovrin.dissimilarity,
    "pairwise": plovrin.pairwise,
    "nearest": lambda X, k=1, **kwargs: plovrin.nearest(X, k, **kwargs),
}
EVERY_CALL = tuple(CALLS)


@pytest.mark.parametrize("calls, kwargs, error, message", [
    (EVERY_CALL, {"threads": 0}, ValueError, "threads must be at least 1, not 0"),
    (EVERY_CALL, {"threads": -3}, ValueError, "threads must be at least 1, not -3"),
    (EVERY_CALL, {"threads": 2.5}, TypeError, "threads must be an integer, not 2.5"),
    (EVERY_CALL, {"threads": "4"}, TypeError, "threads must be an integer, not '4'"),
    (EVERY_CALL, {"threads": True}, TypeError, "threads must be an integer, not True"),
    (("nearest",), {"k": 0}, ValueError, "k must be at least 1, not 0"),
    (("nearest",), {"k": -2}, ValueError, "k must be at least 1, not -2"),
    (("nearest",), {"k": 2.0}, TypeError, "k must be an integer, not 2.0"),
    (("nearest",), {"k": True}, TypeError, "k must be an integer, not True"),
    (("nearest",), {"k": None}, TypeError, "k must be an integer, not None"),
    (("dissimilarity", "nearest"), {"reference": 5}, IndexError,
     "reference 5 is not a row position of data with 5 rows"),
    (("dissimilarity", "nearest"), {"reference": -1}, IndexError, "reference -1 is not a row position"),
    (("dissimilarity", "nearest"), {"reference": 1.0}, TypeError,
     r"reference must be a row position \(an integer\), not 1.0"),
    (("dissimilarity", "nearest"), {"reference": True}, TypeError, "reference must be a row position"),
    (("dissimilarity", "nearest"), {"reference": "ann"}, TypeError, "reference must be a row position"),
])
def test_counts_and_positions_are_refused_before_the_call(calls, kwargs, error, message):
    lib = RecordingLibrary()
    for name in calls:
        with pytest.raises(error, match=message):
            CALLS[name](np.zeros((5, 2)), library=lib, **kwargs)
    assert lib.calls == []
