"""Binary columns holding values other than 0 and 1: one warning per
column, with a count, pointing at the caller's line; the results unchanged."""

import warnings

import numpy as np
import pytest

import plovrin
from helpers import bits, direct

nan = float("nan")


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

    @pytest.mark.parametrize("order", ["C", "F"])
    def test_counts_over_many_blocks_in_either_layout(self, order):
        # Values other than 0 and 1 at the first and last rows and on both
        # sides of the edges of the blocks the rows are looked at in.
        rows = 50_001
        X = np.zeros((rows, 4), order=order)
        X[:, 1] = np.arange(rows)
        X[::7, 0] = 1
        X[:, 3] = np.nan
        bad = {0: [0, 8_191, 8_192, 10_921, 10_922, rows - 1], 2: [16_383, 16_384, 32_768], 3: [5]}
        for j, at in bad.items():
            X[at, j] = 2.5
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            plovrin.dissimilarity(X, types=["asym", "quant", "sym", "asym"])
        assert [str(w.message).split(":")[1] for w in caught] == [
            " %d value%s neither 0 nor 1; a pair holding one takes no part in this variable"
            % (len(at), " is" if len(at) == 1 else "s are") for at in bad.values()]
        assert [str(w.message).split(" ")[1] for w in caught] == ["0", "2", "3"]
