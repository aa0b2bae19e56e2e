"""Numbers reach the library exactly or not at all: data and weights that
would round are refused (type codes beyond 32 bits: test_refusals.py);
masked cells read as missing."""

import numpy as np
import pytest

import plovrin
from helpers import bits, direct, measures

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


class TestCellsOfObjectsAndNullableColumns:
    """The same exactness, a whole column at a time: Python and numpy
    integers among objects, and pandas' nullable integers."""

    @pytest.mark.parametrize("column, where, becomes", [
        ([0, 2**53 + 1], "data row 1, column 0: 9007199254740993", "9007199254740992.0"),
        ([0.5, None, -(2**53) - 1], "data row 2, column 0: -9007199254740993", "-9007199254740992.0"),
        ([0, np.uint64(2**53 + 1)], "data row 1, column 0: 9007199254740993", "9007199254740992.0"),
        ([np.int64(2**63 - 1), 1.5], "data row 0, column 0: 9223372036854775807", "9.223372036854776e\\+18"),
        ([1.5, 2**1100], "data row 1, column 0: 1358298529.*", None),
        pytest.param([0.5, longdouble("1") + np.finfo(np.longdouble).eps], "data row 1, column 0: 1.0000000000000000001",
                     "1.0", marks=wider),
    ])
    def test_object_cells_that_would_round_are_refused(self, column, where, becomes):
        message = where + " has no exact double" + (" \\(it would become %s\\)" % becomes if becomes else "")
        X = np.empty((len(column), 1), dtype=object)
        X[:, 0] = column
        with pytest.raises(ValueError, match=message + ".*" + ON_PURPOSE):
            plovrin.dissimilarity(X)

    def test_the_earliest_cell_at_fault_is_named(self):
        X = [[1.5], [None], [2**60 + 1], ["x"], [2**70 + 1]]
        with pytest.raises(ValueError, match="data row 2, column 0: 1152921504606846977 has no exact double"):
            plovrin.dissimilarity(X)
        with pytest.raises(ValueError, match="data row 1, column 0: 'x' is text, not a number"):
            plovrin.dissimilarity([[1.5], ["x"], [2**70 + 1]])

    def test_object_cells_that_convert_exactly_are_taken(self):
        from fractions import Fraction

        cells = [2**53, None, np.int64(-(2**53)), np.uint64(2**63), True, np.float32(0.1), Fraction(3, 4), nan]
        X = np.empty((len(cells), 1), dtype=object)
        X[:, 0] = cells
        expected = [2.0**53, nan, -(2.0**53), 2.0**63, 1.0, float(np.float32(0.1)), 0.75, nan]
        got = plovrin.Table(X).matrix[:, 0]
        assert np.array_equal(got, expected, equal_nan=True)

    @pytest.mark.parametrize("dtype, values, refused", [
        ("Int64", [1, None, 2**53], None),
        ("Int64", [1, None, -(2**53) - 1], "data row 2, column 'a': -9007199254740993 has no exact double"),
        ("UInt64", [None, 2**64 - 1], "data row 1, column 'a': 18446744073709551615 has no exact double"),
        ("Int32", [None, 2**31 - 1], None),
    ])
    def test_nullable_integers(self, dtype, values, refused):
        pd = pytest.importorskip("pandas")
        frame = pd.DataFrame({"a": pd.array(values, dtype=dtype)})
        if refused:
            with pytest.raises(ValueError, match=refused):
                plovrin.dissimilarity(frame)
        else:
            expected = [nan if v is None else float(v) for v in values]
            assert np.array_equal(plovrin.Table(frame).matrix[:, 0], expected, equal_nan=True)


class TestMaskedArrays:
    def test_masked_cells_read_as_nan(self):
        data = np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]])
        mask = [[0, 0], [1, 1], [0, 1], [0, 0]]
        masked = np.ma.masked_array(data, mask=mask)
        as_nan = np.where(mask, nan, data)
        for kwargs, call in measures([3, 4], None).values():
            got = plovrin.dissimilarity(masked, **kwargs)
            assert np.array_equal(bits(got), bits(direct(as_nan, *call)))

    def test_masked_text_reads_as_missing(self):
        masked = np.ma.masked_array(np.array([["a", "x"], ["b", "y"], ["a", "x"]], dtype=object),
                                    mask=[[0, 0], [1, 0], [0, 0]])
        assert list(plovrin.dissimilarity(masked, types=["nominal", "nominal"])) == [1.0, 0.0]

    def test_masked_integers_beyond_a_double_are_not_looked_at(self):
        masked = np.ma.masked_array([[0], [2**53 + 1]], mask=[[0], [1]])
        assert np.isnan(plovrin.dissimilarity(masked)[0])
