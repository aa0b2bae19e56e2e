"""Results that are the undefined marker: every call counts them in an
UndefinedResultWarning pointing at the caller's line, undefined="nan" makes
them NaN (which scipy's linkage refuses), and the rule that skips looking
never skips a marker."""

import warnings

import numpy as np
import pytest
from scipy.cluster.hierarchy import linkage

import plovrin
from helpers import awkward_data, bits, direct
from plovrin._undefined import possible

nan = float("nan")
MARKER = 0xBFF0000000000000
SMALL = "the weights of the variables that take part sum to 0.5 or less there (weights are not scale-free)"


def caught(call):
    with warnings.catch_warnings(record=True) as found:
        warnings.simplefilter("always")
        result = call()
    return result, [w for w in found if w.category is plovrin.UndefinedResultWarning]


# Five weights of 0.1 sum to 0.5: every result is undefined. A binary
# column that takes part in some pairs only leaves some results undefined.
FIVE_SMALL = dict(types=["quant"] * 5, weights=[0.1] * 5)
SOME = dict(types=["quant", "asym"], weights=[0.5, 1.0])
SOME_X = [[1.0, 0], [2, 1], [3, 1], [4, 0]]  # row 3: the binary column takes no part, 0.5 is left


class TestCounted:
    @pytest.mark.parametrize("call, count, total", [
        (lambda X: plovrin.dissimilarity(X, **FIVE_SMALL), 4, 4),
        (lambda X: plovrin.pairwise(X, **FIVE_SMALL), 10, 10),
        (lambda X: plovrin.pairwise(X, square=True, **FIVE_SMALL), 10, 10),
        (lambda X: plovrin.Table(X, **FIVE_SMALL).dissimilarity(reference=2), 4, 4),
        (lambda X: plovrin.dissimilarity_to(X, X[:2], **FIVE_SMALL).ravel(), 10, 10),
    ])
    def test_a_warning_with_the_count_from_the_callers_line(self, call, count, total):
        X = np.random.default_rng(2).random((5, 5))
        result, found = caught(lambda: call(X))
        assert [str(w.message) for w in found] == [
            '%d of %d results are the undefined marker -1: %s; undefined="nan" makes them NaN' % (count, total, SMALL)]
        assert found[0].filename == __file__
        off_diagonal = result[~np.eye(5, dtype=bool)] if result.ndim == 2 else result
        assert set(bits(off_diagonal)) == {MARKER}

    def test_some_results_of_one_call(self):
        values, found = caught(lambda: plovrin.dissimilarity(SOME_X, **SOME))
        assert list(bits(values)) == list(bits(direct(np.array(SOME_X), 1, 0, [4, 1], [0.5, 1.0])))
        assert list(values) == [1.0, 2 / 1.5, -1.0]
        assert str(found[0].message).startswith("1 of 3 results are the undefined marker -1")

    def test_nearest_says_how_many_it_left_out(self):
        best, found = caught(lambda: plovrin.nearest(SOME_X, 3, **SOME))
        assert list(best.rows) == [1, 2] and best.undefined == 1
        assert [str(w.message) for w in found] == ["1 of 3 results are the undefined marker -1 and were left out: "
                                                   + SMALL]

    def test_nearest_to_says_how_many_it_left_out(self):
        best, found = caught(lambda: plovrin.nearest_to(SOME_X, SOME_X[1:], 4, **SOME))
        assert best.undefined.tolist() == [0, 0, 2] and best.count.tolist() == [4, 4, 2]
        assert [str(w.message) for w in found] == ["2 of 12 results are the undefined marker -1 and were left out: "
                                                   + SMALL]

    def test_no_variables(self):
        _, found = caught(lambda: plovrin.dissimilarity(np.zeros((3, 0))))
        assert str(found[0].message).startswith("2 of 2 results are the undefined marker -1: the data has no variables")

    @pytest.mark.parametrize("call", [
        lambda: plovrin.dissimilarity(np.random.default_rng(1).random((20, 3))),
        lambda: plovrin.pairwise(SOME_X, types=["quant", "asym"], weights=[0.75, 1.0]),
        lambda: plovrin.dissimilarity([[0], [1]]),
        lambda: plovrin.dissimilarity([[0, 1]], **SOME),
    ])
    def test_no_warning_without_a_marker(self, call):
        with warnings.catch_warnings():
            warnings.simplefilter("error", plovrin.UndefinedResultWarning)
            call()


class TestAsNaN:
    def test_undefined_results_become_nan_and_the_others_keep_their_bits(self):
        raw = direct(np.array(SOME_X), 1, 0, [4, 1], [0.5, 1.0])
        values, found = caught(lambda: plovrin.dissimilarity(SOME_X, undefined="nan", **SOME))
        assert list(bits(values)) == list(bits(raw[:2])) + [0x7FF8000000000000]
        assert str(found[0].message) == "1 of 3 results are undefined and made NaN: " + SMALL

    def test_query_rows_too(self):
        raw = direct(np.array(SOME_X), 1, 0, [4, 1], [0.5, 1.0])
        values, found = caught(lambda: plovrin.dissimilarity_to(SOME_X[1:], SOME_X[:1], undefined="nan", **SOME))
        assert list(bits(values[0])) == list(bits(raw[:2])) + [0x7FF8000000000000]
        assert str(found[0].message) == "1 of 3 results are undefined and made NaN: " + SMALL

    @pytest.mark.parametrize("square", [False, True])
    def test_pairwise_and_linkage(self, square):
        X = np.random.default_rng(3).random((6, 5))
        marked, _ = caught(lambda: plovrin.pairwise(X, **FIVE_SMALL))
        linkage(marked, "average")  # the marker passes for a distance
        nans, _ = caught(lambda: plovrin.pairwise(X, square=square, undefined="nan", **FIVE_SMALL))
        assert np.isnan(nans[~np.eye(6, dtype=bool)] if square else nans).all()
        if square:
            assert (np.diag(nans) == 0).all()
        else:
            with pytest.raises(ValueError, match="finite"):
                linkage(nans, "average")

    def test_only_marker_and_nan_are_choices(self):
        with pytest.raises(ValueError, match='undefined must be "marker" \\(keep -1\\) or "nan", not -1'):
            plovrin.dissimilarity([[0], [1]], undefined=-1)


class TestWhenToLook:
    """The results are looked at only where a marker is possible; where the
    rule says none is, the library never writes one."""

    @pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
    @pytest.mark.parametrize("seed", range(6))
    def test_no_marker_where_the_rule_says_none_can_be(self, seed):
        rng = np.random.default_rng(seed)
        X = awkward_data(rng, 300, 7)
        types = rng.choice([0, 1, 2, 3, 4, 9], size=7)
        weights = rng.choice([0.0, -0.0, 0.05, 0.125, 0.25, 2.0, 1e-300], size=7)
        table = plovrin.Table(X, types=types, weights=weights)
        values = direct(X, 1, 0, types, weights)
        if not possible(table.matrix, table.arguments):
            assert (values != -1.0).all()

    # Row 1 against row 0: the asymmetric binary column takes no part, so the
    # weight sum is that of the other two columns.
    @pytest.mark.parametrize("weights, can_be, marked", [
        ([0.25, 0.25, 9.0], True, True),           # exactly 0.5
        ([0.25, 0.25 + 2**-54, 9.0], True, True),  # a sum that rounds to 0.5
        ([0.25, 0.25 + 2**-53, 9.0], False, False),
        ([-0.5, 2.0, 9.0], True, False),           # a negative weight: anything may happen
        ([-0.5, 0.75, 9.0], True, True),
        ([nan, 2.0, 9.0], True, False),
    ])
    def test_the_rule_at_its_edge(self, weights, can_be, marked):
        X = np.array([[1.0, 2.0, 0.0], [1.0, 2.0, 0.0], [4.0, 5.0, 1.0]])
        table = plovrin.Table(X, types=["quant", "nominal", "asym"], weights=weights, check_weights=False)
        assert possible(table.matrix, table.arguments) == can_be
        assert (direct(X, 1, 0, [4, 3, 1], weights)[0] == -1.0) == marked
