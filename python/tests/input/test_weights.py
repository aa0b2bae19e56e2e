"""The weights: refused where they would make results ambiguous, passed
unchanged on request."""

import numpy as np
import pytest

import plovrin
from helpers import bits, direct

nan = float("nan")


class TestWeightChecks:
    @pytest.mark.parametrize("weight", [-0.5, -np.inf, np.inf, nan])
    def test_negative_nan_and_infinite_weights_are_refused(self, weight):
        message = ("the weight of column 1 is %r: negative, NaN and infinite weights are refused, since they can "
                   "make a result equal the undefined marker -1 or NaN; pass check_weights=False for the library's "
                   "raw behaviour" % weight)
        X = [[0, 0], [3, 1], [1, 0]]
        for call in (plovrin.dissimilarity, plovrin.pairwise, lambda X, **kw: plovrin.nearest(X, 1, **kw)):
            with pytest.raises(ValueError) as raised:
                call(X, types=["quant", "nominal"], weights=[2, weight])
            assert str(raised.value) == message

    @pytest.mark.parametrize("weights", [[2, -0.5], [1, np.inf], [nan, 1], [0.25, -0.0]])
    def test_raw_weights_reach_the_library_unchanged(self, weights):
        X = np.array([[0.0, 0], [3, 1], [1, 0]])
        got = plovrin.dissimilarity(X, types=["quant", "nominal"], weights=weights, check_weights=False)
        assert np.array_equal(bits(got), bits(direct(X, 1, 0, [4, 3], weights)))

    def test_the_ambiguity_the_check_prevents(self):
        # Weights -0.5 and 2: a real result of -1.5 / 1.5, which reads as "undefined".
        X = [[0, 0], [3, 0]]
        raw = plovrin.dissimilarity(X, types=["quant", "nominal"], weights=[-0.5, 2], check_weights=False)
        assert list(bits(raw)) == [0xBFF0000000000000]

    @pytest.mark.parametrize("weights", [[0, 0], [0.0, 1e308], [-0.0, 1]])
    def test_zero_and_large_weights_pass(self, weights):
        plovrin.dissimilarity([[0, 0], [1, 1]], types=["quant", "nominal"], weights=weights)
