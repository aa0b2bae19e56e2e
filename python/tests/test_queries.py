"""Query rows against a table (dissimilarity_to, nearest_to, and the Table's
methods of the same names): every value is bit for bit one library call on
the query row followed by the table's rows; the queries are read with the
table's kinds, levels and weights, a text level only in the queries a level
of its own; the nearest rows come by the rule of `nearest`, per query."""

import numpy as np
import pytest

import plovrin
from helpers import MEASURES, PATIENT_TYPES, PATIENT_WEIGHTS, awkward_data, bits, direct, new_patients, patients

nan = float("nan")
pd = pytest.importorskip("pandas")
# Random tables hold binary columns with other values on purpose.
pytestmark = pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")


def one_call_each(queries, table):
    """Each query row in front of the table's rows, one direct call each."""
    given = table.arguments
    rows = [direct(np.vstack([query, table.matrix]), given.mode, given.selector, given.codes, given.weights)
            for query in queries]
    return np.array(rows).reshape(len(queries), len(table))


def by_the_rule(values, k):
    """The k smallest of one query's values, ascending, ties in table
    order; -1 and NaN left out and counted."""
    kept = [(v, i) for i, v in enumerate(values) if v == v and v != -1]
    chosen = sorted(kept)[:k]
    return [i for _, i in chosen], [v for v, _ in chosen], int((values == -1).sum()), int(np.isnan(values).sum())


def same(a, b):
    return np.array_equal(bits(np.asarray(a)), bits(np.asarray(b)))


class TestArrays:
    # Tables of one row, of two, and of more than the loops' pieces (2,049
    # and 9,000 rows); one query, a few, and enough to share out.
    @pytest.mark.parametrize("nobs, nqueries, threads", [
        (1, 1, 1), (2, 3, 1), (2049, 1, 4), (2049, 40, 1), (9000, 37, 8), (9000, 300, 3),
    ])
    @pytest.mark.parametrize("measure", MEASURES)
    def test_every_value_is_one_call_on_the_query_and_the_table(self, nobs, nqueries, threads, measure):
        kwargs = MEASURES[measure][0]
        rng = np.random.default_rng(nobs + nqueries)
        X, queries = awkward_data(rng, nobs, 7), awkward_data(rng, nqueries + 1, 7)[1:]
        table = plovrin.Table(X, **kwargs)
        expected = one_call_each(queries, table)
        got = plovrin.dissimilarity_to(X, queries, threads=threads, **kwargs)
        assert got.shape == (nqueries, nobs) and got.flags.c_contiguous and same(got, expected)
        assert same(table.dissimilarity_to(np.ascontiguousarray(queries), threads=threads), expected)
        assert np.isnan(expected).any() or nobs < 2049  # NaN payloads of the query and of the table

    @pytest.mark.parametrize("k", [1, 5, 2048, 2049, 5000])
    @pytest.mark.parametrize("threads", [1, 6])
    def test_the_nearest_rows_of_each_query_by_the_rule(self, k, threads):
        # Small integers: many ties across the loops' pieces; NaN rows, and
        # rows whose binary variables drop out, leaving the undefined marker.
        rng = np.random.default_rng(k + threads)
        X = rng.integers(0, 3, size=(2049, 4)).astype(float)
        X[::7, 1] = nan
        X[::5, [0, 2]] = 2.0
        queries = rng.integers(0, 3, size=(30, 4)).astype(float)
        queries[3] = nan
        kwargs = {"types": ["asym", "quant", "sym", "nominal"], "weights": [1.0, 0.25, 1.0, 0.25]}
        table = plovrin.Table(X, **kwargs)
        expected = one_call_each(queries, table)
        with pytest.warns(plovrin.UndefinedResultWarning, match="results are the undefined marker -1 and were left"):
            best = table.nearest_to(queries, k, threads=threads)
        width = min(k, len(X))
        assert best.rows.shape == best.dissimilarity.shape == (30, width) and len(best) == 30
        for q in range(30):
            rows, values, undefined, nans = by_the_rule(expected[q], k)
            count = len(rows)
            assert best.count[q] == count and (best.undefined[q], best.nan[q]) == (undefined, nans)
            assert best.rows[q, :count].tolist() == rows and same(best.dissimilarity[q, :count], values)
            assert (best.rows[q, count:] == -1).all() and np.isnan(best.dissimilarity[q, count:]).all()
            one = best[q]
            assert one.rows.tolist() == rows and (one.undefined, one.nan) == (undefined, nans)
        assert best.count[3] == 0 and best.left_out[3] == 2049  # a query of missing values only
        assert (best.left_out == best.undefined + best.nan).all() and best.undefined.sum() > 1000
        with pytest.warns(plovrin.UndefinedResultWarning):
            again = plovrin.nearest_to(X, queries, k, threads=threads, **kwargs)
        assert same(again.positions, best.positions) and same(again.dissimilarity, best.dissimilarity)

    def test_a_query_that_is_a_row_of_the_table_is_nearest_to_itself(self):
        X = np.random.default_rng(3).normal(size=(500, 6))
        best = plovrin.nearest_to(X, X[[10, 250]], 3, "manhattan")
        assert best.positions[:, 0].tolist() == [10, 250] and (best.dissimilarity[:, 0] == 0).all()
        # plovrin.nearest leaves the reference row out; its values follow.
        assert same(best.dissimilarity[:, 1:], [plovrin.nearest(X, 2, "manhattan", reference=r).dissimilarity
                                                 for r in (10, 250)])

    def test_no_queries_and_no_rows(self):
        X = np.zeros((4, 3))
        assert plovrin.dissimilarity_to(X, np.zeros((0, 3))).shape == (0, 4)
        assert plovrin.dissimilarity_to(np.zeros((0, 3)), X).shape == (4, 0)
        best = plovrin.nearest_to(np.zeros((0, 3)), X, 2)
        assert best.rows.shape == (4, 0) and best.count.tolist() == [0] * 4
        assert len(plovrin.nearest_to(X, np.zeros((0, 3)), 2)) == 0
        with pytest.warns(plovrin.UndefinedResultWarning, match="the data has no variables"):
            assert same(plovrin.dissimilarity_to(np.zeros((2, 0)), np.zeros((1, 0))), [[-1.0, -1.0]])

    @pytest.mark.parametrize("call, error, message", [
        (lambda: plovrin.dissimilarity_to([[0, 1]], [[0, 1, 2]]), ValueError,
         "rows have 3 columns but the table has 2"),
        (lambda: plovrin.nearest_to([[0, 1]], [[0, 1]], 0), ValueError, "k must be at least 1"),
        (lambda: plovrin.nearest_to([[0, 1]], [[0, 1]], 1.5), TypeError, "k must be an integer"),
        (lambda: plovrin.dissimilarity_to([[0, 1]], [[0, "a"]]), ValueError, "metric mode reads numbers"),
        (lambda: plovrin.dissimilarity_to([[0, 1]], [[0, 1]], threads=0), ValueError, "threads must be at least 1"),
        (lambda: plovrin.Table([[0, 1]]).dissimilarity_to([[0, 1]], undefined="zero"), ValueError,
         'undefined must be "marker"'),
    ])
    def test_refusals(self, call, error, message):
        with pytest.raises(error, match=message):
            call()


class TestDataFrames:
    def test_queries_read_by_the_tables_columns_kinds_and_levels(self):
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        got = plovrin.dissimilarity_to(patients(), new_patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS,
                                       threads=2)
        assert list(got.index) == list(new_patients().index) and list(got.columns) == list(patients().index)
        expected = one_call_each(table.convert(new_patients()), table)
        assert same(got.to_numpy(), expected)
        # As if each newcomer stood in front of the table, read with it.
        for k in range(4):
            whole = pd.concat([new_patients().iloc[[k]][list(patients().columns)], patients()])
            whole["ward"] = whole["ward"].astype(object)
            assert same(expected[k], plovrin.dissimilarity(whole, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS))
        assert same(table.dissimilarity_to(new_patients()), got)

    def test_queries_as_an_array_are_read_by_position(self):
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        rows = new_patients()[list(patients().columns)].astype({"ward": object}).to_numpy(dtype=object)
        got = table.dissimilarity_to(rows)
        assert list(got.index) == [0, 1, 2, 3] and same(got, table.dissimilarity_to(new_patients()))

    def test_the_nearest_rows_are_labels(self):
        best = plovrin.nearest_to(patients(), new_patients(), 4, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        expected = one_call_each(table.convert(new_patients()), table)
        labels = np.array(patients().index)
        for q in range(4):
            rows, values, undefined, nans = by_the_rule(expected[q], 4)
            assert best.rows[q, : best.count[q]].tolist() == labels[rows].tolist()
            assert list(best[q].rows) == labels[rows].tolist() and same(best[q].dissimilarity, values)
            assert best.positions[q, : best.count[q]].tolist() == rows
        assert best.rows.dtype == object

    def test_a_level_only_in_the_queries_matches_none_of_the_tables(self):
        table = pd.DataFrame({"blood": ["A", "B"]})
        got = plovrin.dissimilarity_to(table, pd.DataFrame({"blood": ["C", "B", "C"]}))
        assert got.to_numpy().tolist() == [[1.0, 1.0], [1.0, 0.0], [1.0, 1.0]]
