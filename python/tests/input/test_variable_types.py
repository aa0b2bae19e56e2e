"""The `types` and `weights` arguments in their forms: by column in a dict,
the other columns quantitative and weighing 1, and as any iterable."""

import numpy as np
import pytest

import plovrin
from helpers import bits, direct


class TestArgumentForms:
    @pytest.mark.parametrize("make", [list, tuple, iter, lambda w: (x for x in w), np.array])
    def test_weights_and_types_as_any_iterable(self, make):
        X = [[0, 1, 2.0], [1, 1, 4.0], [0, 0, 3.0]]
        expected = direct(np.array(X), 1, 0, [2, 3, 4], [1.0, 2.0, 0.5])
        got = plovrin.dissimilarity(X, types=make(["sym", "nominal", "quant"]), weights=make([1.0, 2.0, 0.5]))
        assert np.array_equal(bits(got), bits(expected))


class TestTypesByName:
    def test_a_dict_types_the_columns_it_names_and_the_rest_are_quantitative(self):
        X = [[30, "f", 1, 61.5], [41, "m", 0, 80.0], [29, "f", 1, 58.0]]
        got = plovrin.dissimilarity(X, types={1: "nominal", 2: "asym"}, weights={3: 0.5})
        expected = plovrin.dissimilarity(X, types=["quant", "nominal", "asym", "quant"], weights=[1, 1, 1, 0.5])
        assert np.array_equal(bits(got), bits(expected))

    @pytest.mark.parametrize("types, weights, error, message", [
        ({7: "nominal"}, None, KeyError, "types names column 7, which the data does not have"),
        ({0: "nominal"}, {"x": 1}, KeyError, "weights names column 'x', which the data does not have"),
        ({0: "ordinal"}, None, ValueError, r"types\[0\]: unknown type 'ordinal'"),
    ])
    def test_names_the_data_does_not_have(self, types, weights, error, message):
        with pytest.raises(error, match=message):
            plovrin.dissimilarity([[1, 2], [3, 4]], types=types, weights=weights)
