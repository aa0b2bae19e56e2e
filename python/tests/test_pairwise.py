"""plovrin.pairwise: every entry is a direct library call's result, in
scipy's condensed layout or as a square, whatever the threads and tiles."""

import numpy as np
import pytest
from scipy.cluster.hierarchy import fcluster, linkage
from scipy.spatial.distance import pdist

import plovrin
from helpers import MEASURES, awkward_data, bits, direct


def expected_condensed(X, measure):
    """Row i against the rows after it, one direct call per row."""
    call = MEASURES[measure][1]
    return np.concatenate([direct(X[i:], *call) for i in range(X.shape[0])])


def expected_square(condensed, n):
    square = np.zeros((n, n))
    k = 0
    for i in range(n):
        square[i, i + 1:] = condensed[k:k + n - 1 - i]
        square[i + 1:, i] = condensed[k:k + n - 1 - i]
        k += n - 1 - i
    return square


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestEntries:
    # Tables of a few rows, and of more than a tile of the loops (some 4,700
    # rows of 7 columns) with work for several threads: groups of reference
    # rows against tiles of later rows, and their own triangles.
    @pytest.mark.parametrize("nobs, threads", [(2, 1), (3, 2), (17, 1), (130, 3), (2049, 8), (6000, 1), (6000, 8)])
    @pytest.mark.parametrize("measure", MEASURES)
    def test_every_entry_is_the_direct_call_in_both_layouts(self, nobs, threads, measure):
        X = awkward_data(np.random.default_rng(nobs + threads), nobs, 7)
        kwargs = MEASURES[measure][0]
        expected = expected_condensed(X, measure)
        for layout in (np.asfortranarray, np.ascontiguousarray):
            condensed = plovrin.pairwise(layout(X), threads=threads, **kwargs)
            assert condensed.shape == (nobs * (nobs - 1) // 2,)
            assert np.array_equal(bits(condensed), bits(expected))
        square = plovrin.pairwise(X, square=True, threads=threads, **kwargs)
        assert np.array_equal(bits(square), bits(expected_square(expected, nobs)))

    def test_a_nan_in_both_rows_carries_the_earlier_rows_payload(self):
        X = np.array([[0x7FF0000000000001, 0], [0x7FF0000000000002, 0], [0x7FF0000000000003, 0]],
                     dtype=np.uint64).view(np.float64)
        got = plovrin.pairwise(X, "manhattan", square=True)
        assert [hex(b) for b in bits(got[0, 1:])] == ["0x7ff8000000000001"] * 2
        assert hex(bits(got[1, 2])) == hex(bits(got[2, 1])) == "0x7ff8000000000002"

    @pytest.mark.parametrize("nobs, shapes", [(0, ((0,), (0, 0))), (1, ((0,), (1, 1)))])
    def test_fewer_than_two_rows(self, nobs, shapes):
        assert plovrin.pairwise(np.zeros((nobs, 3))).shape == shapes[0]
        assert np.array_equal(plovrin.pairwise(np.zeros((nobs, 3)), square=True), np.zeros(shapes[1]))

    def test_no_variables_gives_the_undefined_marker_off_the_diagonal(self):
        assert list(bits(plovrin.pairwise(np.zeros((3, 0))))) == [0xBFF0000000000000] * 3
        assert list(bits(plovrin.pairwise(np.zeros((3, 0)), square=True)[0])) == [0, 0xBFF0000000000000,
                                                                                  0xBFF0000000000000]


class TestScipy:
    @pytest.mark.parametrize("metric, scipy_metric", [("euclidean", "euclidean"), ("manhattan", "cityblock")])
    def test_metric_entries_agree_with_pdist(self, metric, scipy_metric):
        X = np.random.default_rng(3).normal(size=(300, 11)) * np.geomspace(1e-3, 1e3, 11)
        np.testing.assert_allclose(plovrin.pairwise(X, metric, threads=2), pdist(X, scipy_metric), rtol=1e-12, atol=0)

    def test_linkage_takes_the_condensed_result(self):
        X = np.random.default_rng(4).normal(size=(120, 5))
        tree = linkage(plovrin.pairwise(X), "average")
        np.testing.assert_allclose(tree, linkage(pdist(X), "average"), rtol=1e-12)
        assert len(set(fcluster(tree, 4, "maxclust"))) == 4


class TestProgress:
    @pytest.mark.parametrize("progress, shown", [(True, True), (False, False), (None, False)])
    def test_a_progress_line_on_standard_error_only(self, capfd, progress, shown):
        plovrin.pairwise(np.zeros((40, 2)), progress=progress, threads=2)
        out, err = capfd.readouterr()
        assert out == ""
        # Standard error is no terminal here: by default nothing is shown.
        assert err.endswith("plovrin.pairwise: 100% of 780 pairs\n") == shown and (err == "") != shown
