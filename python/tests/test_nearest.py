"""plovrin.nearest: the k smallest dissimilarities, ascending, ties in row
order; the undefined marker and NaN are never nearest and are counted."""

import numpy as np
import pytest

import plovrin
from helpers import bits
from plovrin._nearest import merge_nearest, nearest_of

nan = float("nan")


class TestNearest:
    # Row 0 holds the value 0; each value below is one more row (rows from 1),
    # None a row whose result is the undefined marker -1.
    @pytest.mark.parametrize("values, k, rows, undefined, nans", [
        ([3, 1, 2, 1, 5], 2, [2, 4], 0, 0),             # a tie: the earlier row first
        ([3, 1, 2, 1, 5], 3, [2, 4, 3], 0, 0),
        ([1, 1, 1, 1], 2, [1, 2], 0, 0),               # all tied: row order
        ([2, nan, 1, None, 2], 3, [3, 1, 5], 1, 1),    # -1 and NaN left out, counted
        ([nan, None], 1, [], 1, 1),                    # nothing to choose
        ([4, 3], 5, [2, 1], 0, 0),                     # fewer rows than k
        ([-0.0, 0.0, 1e-300], 2, [1, 2], 0, 0),        # -0.0 and 0.0 are tied
    ])
    def test_table_of_cases(self, values, k, rows, undefined, nans):
        got = self._nearest(values, k)
        assert list(got.rows) == rows
        assert (got.undefined, got.nan, got.left_out) == (undefined, nans, undefined + nans)

    @staticmethod
    def _nearest(values, k):
        # Column 0: the value (quantitative, weight 0.5); column 1: a symmetric
        # binary of weight 1 that matches, except in None rows, where its NaN
        # takes no part and the weight sum of 0.5 makes the result -1.
        X = [[0.0, 1.0]] + [[0.0, nan] if v is None else [v, 1.0] for v in values]
        return plovrin.nearest(X, k, types=["quant", "sym"], weights=[0.5, 1.0])

    def test_the_values_are_the_rows_dissimilarities_ascending(self):
        X = np.random.default_rng(8).integers(0, 4, size=(300, 3)).astype(float)
        got = plovrin.nearest(X, 25, "manhattan")
        values = plovrin.dissimilarity(X, "manhattan")
        assert np.array_equal(bits(got.dissimilarity), bits(values[got.rows - 1]))
        order = np.lexsort((np.arange(299), values))[:25] + 1
        assert list(got.rows) == list(order)

    @pytest.mark.parametrize("reference", [0, 3, 6])
    def test_rows_are_positions_in_the_data_whatever_the_reference(self, reference):
        X = np.array([[0.0], [10], [4], [7], [1], [4], [9]])
        got = plovrin.nearest(X, 3, reference=reference, threads=2)
        others = [r for r in range(7) if r != reference]
        distance = {r: abs(X[r, 0] - X[reference, 0]) for r in others}
        assert list(got.rows) == sorted(others, key=lambda r: (distance[r], r))[:3]

    @pytest.mark.parametrize("k", [1, 4, 40])
    def test_the_best_of_pieces_merge_into_the_best_of_the_whole(self, k):
        values = np.random.default_rng(k).integers(0, 6, size=30).astype(float)
        values[[3, 17]] = -1.0
        values[[8, 9, 25]] = nan
        rows = np.arange(100, 130)
        whole = nearest_of(values, k, rows)
        parts = [nearest_of(values[a:b], k, rows[a:b]) for a, b in ((0, 7), (7, 8), (8, 21), (21, 30))]
        merged = merge_nearest(parts, k)
        assert list(merged.rows) == list(whole.rows)
        assert np.array_equal(bits(merged.dissimilarity), bits(whole.dissimilarity))
        assert (merged.undefined, merged.nan) == (whole.undefined, whole.nan) == (2, 3)
