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


class TestSeriesByName:
    """A pandas Series of types or weights is matched by name, as a dict is,
    but names every column; the names must fit the data."""

    pd = pytest.importorskip("pandas")

    def frame(self, columns=("a", "b", "c")):
        return self.pd.DataFrame([[1.0, 0, 2], [0, 0, 3], [1, 1, 5]], columns=list(columns))

    def test_types_and_weights_in_any_order(self):
        Series = self.pd.Series
        expected = direct(self.frame().to_numpy(), 1, 0, [1, 2, 4], [1.0, 1.0, 0.5])
        assert list(expected) == [0.6, 1.0]
        for types, weights in [
            (["asym", "sym", "quant"], Series({"c": 0.5, "a": 1, "b": 1})),
            (Series({"c": "quant", "b": "sym", "a": "asym"}), [1, 1, 0.5]),
            (Series({"b": 2, "c": 4, "a": 1}), Series([0.5, 1.0, 1.0], index=["c", "b", "a"])),
            ({"a": "asym", "b": "sym"}, {"c": 0.5}),
        ]:
            got = plovrin.dissimilarity(self.frame(), types=types, weights=weights)
            assert np.array_equal(bits(got.to_numpy()), bits(expected))

    # Series are given as (index, values), so that an index may repeat.
    @pytest.mark.parametrize("columns, types, weights, error, message", [
        ("abc", ["asym", "sym", "quant"], ("ca", [0.5, 1]), ValueError,
         "weights, a Series, has no entry for column 'b': a Series names every column"),
        ("abc", ("ca", ["quant", "asym"]), None, ValueError, "types, a Series, has no entry for column 'b'"),
        ("abc", ["asym", "sym", "quant"], ("cabd", [0.5, 1, 1, 2]), KeyError,
         "weights names column 'd', which the data does not have"),
        ("abc", ["asym", "sym", "quant"], ("aab", [1, 1, 1]), ValueError, "weights names column 'a' more than once"),
        ("aab", ["quant"] * 3, ("ab", [2, 1]), ValueError,
         "weights names column 'a', which the data has more than once"),
        ("aab", ("ab", ["quant", "quant"]), None, ValueError,
         "types names column 'a', which the data has more than once"),
    ])
    def test_names_that_do_not_fit_are_refused(self, columns, types, weights, error, message):
        def series(given):
            return self.pd.Series(given[1], index=list(given[0])) if isinstance(given, tuple) else given

        with pytest.raises(error, match=message):
            plovrin.dissimilarity(self.frame(columns), types=series(types), weights=series(weights))

    def test_a_dict_of_weights_for_a_repeated_name_is_refused_too(self):
        frame = self.pd.DataFrame([[1.0, 2], [3, 5]], columns=["a", "a"])
        with pytest.raises(ValueError, match="weights names column 'a', which the data has more than once"):
            plovrin.dissimilarity(frame, types=["quant"] * 2, weights={"a": 2})
