"""Input the library would misread is refused or flagged: numbers that do not
convert exactly, weights that make results ambiguous, masked cells, and binary
columns with values that take no part."""

import warnings

import numpy as np
import pytest

import plovrin
from helpers import bits, direct

nan = float("nan")
longdouble_is_wider = np.finfo(np.longdouble).nmant > 52
wider = pytest.mark.skipif(not longdouble_is_wider, reason="long double is a double here")
ON_PURPOSE = r"convert on purpose first, e\.g\. np\.asarray\(x, dtype=np\.float64\)"


def longdouble(text):
    return np.array([text], dtype=np.longdouble)[0]


class TestExactConversion:
    @pytest.mark.parametrize("X, where, becomes", [
        (np.array([[2**53], [2**53 + 1]]), "data row 1, column 0: 9007199254740993", "9007199254740992.0"),
        (np.array([[0], [-(2**53) - 1]]), "data row 1, column 0: -9007199254740993", "-9007199254740992.0"),
        (np.array([[1, 2**63 - 1]]), "data row 0, column 1: 9223372036854775807", "9.223372036854776e\\+18"),
        (np.array([[0], [2**64 - 1]], dtype=np.uint64), "data row 1, column 0: 18446744073709551615",
         "1.8446744073709552e\\+19"),
        ([[0], [2**70 + 1]], "data row 1, column 0: 1180591620717411303425", None),
        pytest.param(np.array([[0], [longdouble("1") + np.finfo(np.longdouble).eps]]),
                     "data row 1, column 0: 1.0000000000000000001", "1.0", marks=wider),
        pytest.param(np.array([[0], [longdouble("1e400")]]), r"data row 1, column 0: 1e\+400", "inf", marks=wider),
    ])
    def test_data_that_would_round_is_refused(self, X, where, becomes):
        message = where + " has no exact double" + (" \\(it would become %s\\)" % becomes if becomes else "")
        for call in (plovrin.dissimilarity, plovrin.pairwise, lambda X: plovrin.nearest(X, 1)):
            with pytest.raises(ValueError, match=message + ".*" + ON_PURPOSE):
                call(X)

    @pytest.mark.parametrize("X, expected", [
        (np.array([[2**53], [0]]), 2.0**53),
        (np.array([[0], [2**63]], dtype=np.uint64), 2.0**63),
        (np.array([[-(2**63)], [0]]), 2.0**63),
        ([[2**70], [0]], 2.0**70),
        (np.array([[0], [longdouble("0.5")]]), 0.5),
        (np.array([[0], [nan]], dtype=np.longdouble), nan),
    ])
    def test_data_that_converts_exactly_is_taken(self, X, expected):
        got = plovrin.dissimilarity(X, "manhattan")
        assert np.array_equal(got, [expected], equal_nan=True)

    @pytest.mark.parametrize("weights, message", [
        ([1, 2**53 + 1], r"weights\[1\]: 9007199254740993 has no exact double"),
        (np.array([1, 2**64 - 1], dtype=np.uint64), r"weights\[1\]: 18446744073709551615 has no exact double"),
        ({1: 2**53 + 1}, r"weights\[1\]: 9007199254740993 has no exact double"),
        pytest.param(np.array([1, longdouble("1e400")]), r"weights\[1\]: .* has no exact double", marks=wider),
    ])
    def test_weights_that_would_round_are_refused(self, weights, message):
        with pytest.raises(ValueError, match=message):
            plovrin.dissimilarity(np.zeros((2, 2)), types=["quant", "quant"], weights=weights)

    @pytest.mark.parametrize("types, error, message", [
        ([4, 2**31], ValueError, r"types\[1\]: type code 2147483648 does not fit in 32 bits"),
        ([4, np.uint64(2**63)], ValueError, "does not fit in 32 bits"),
        ([4, 4.0], TypeError, r"types\[1\]: a type is a name or an integer code, not 4.0"),
    ])
    def test_type_codes_beyond_32_bits_are_refused(self, types, error, message):
        with pytest.raises(error, match=message):
            plovrin.dissimilarity(np.zeros((2, 2)), types=types)


class TestMaskedArrays:
    def test_masked_cells_read_as_nan(self):
        data = np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]])
        mask = [[0, 0], [1, 1], [0, 1], [0, 0]]
        masked = np.ma.masked_array(data, mask=mask)
        as_nan = np.where(mask, nan, data)
        for kwargs, mode, metric, types in (({}, 0, 1, None), ({"metric": "manhattan"}, 0, 2, None),
                                            ({"types": [3, 4]}, 1, 0, [3, 4])):
            got = plovrin.dissimilarity(masked, **kwargs)
            expected = direct(as_nan, mode, metric, types, None if types is None else [1, 1])
            assert np.array_equal(bits(got), bits(expected))

    def test_masked_text_reads_as_missing(self):
        masked = np.ma.masked_array(np.array([["a", "x"], ["b", "y"], ["a", "x"]], dtype=object),
                                    mask=[[0, 0], [1, 0], [0, 0]])
        assert list(plovrin.dissimilarity(masked, types=["nominal", "nominal"])) == [1.0, 0.0]

    def test_masked_integers_beyond_a_double_are_not_looked_at(self):
        masked = np.ma.masked_array([[0], [2**53 + 1]], mask=[[0], [1]])
        assert np.isnan(plovrin.dissimilarity(masked)[0])


class TestArgumentForms:
    @pytest.mark.parametrize("make", [list, tuple, iter, lambda w: (x for x in w), np.array])
    def test_weights_and_types_as_any_iterable(self, make):
        X = [[0, 1, 2.0], [1, 1, 4.0], [0, 0, 3.0]]
        expected = direct(np.array(X), 1, 0, [2, 3, 4], [1.0, 2.0, 0.5])
        got = plovrin.dissimilarity(X, types=make(["sym", "nominal", "quant"]), weights=make([1.0, 2.0, 0.5]))
        assert np.array_equal(bits(got), bits(expected))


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


class TestBinaryWarnings:
    @pytest.mark.parametrize("column, kind, count", [
        ([1, 2, 2, 1], "sym", 2),            # a column coded 1/2
        ([0, 1, 0.5, 1], "asym", 1),
        ([0, np.inf, 1, -1], 0, 2),
    ])
    def test_one_warning_per_column_with_a_count_and_the_same_results(self, column, kind, count):
        X = np.array([[c, c, k] for k, c in enumerate(column)], dtype=float)
        types = [kind, kind, "quant"]
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = plovrin.dissimilarity(X, types=types)
        assert [str(w.message) for w in caught] == [
            "column %d (%s): %d value%s neither 0 nor 1; a pair holding one takes no part in this variable"
            % (j, "sym" if kind == "sym" else "asym", count, " is" if count == 1 else "s are") for j in (0, 1)]
        assert all(w.category is plovrin.BinaryValueWarning and w.filename == __file__ for w in caught)
        code = plovrin.TYPE_CODES.get(kind, kind)
        assert np.array_equal(bits(got), bits(direct(X, 1, 0, [code, code, 4], [1, 1, 1])))

    @pytest.mark.parametrize("column", [[0, 1, 1, 0], [0.0, -0.0, nan, 1], ["yes", "no", None, "n"]])
    def test_binary_values_and_missing_cells_give_no_warning(self, column):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            plovrin.dissimilarity([[c, 1.5] for c in column], types=["sym", "quant"])

    def test_the_names_of_a_frames_columns(self):
        pd = pytest.importorskip("pandas")
        frame = pd.DataFrame({"smoker": [1, 2, 1], "age": [3, 4, 5]})
        with pytest.warns(plovrin.BinaryValueWarning, match=r"column 'smoker' \(asym\): 1 value is neither"):
            plovrin.dissimilarity(frame, types={"smoker": "asym"})
