"""plovrin.Table: converted once, it gives the module functions' bits for any
reference row, for nearest and for every pair without converting again, and
it reads new rows with its own kinds, levels and binary values: every result
on a new row is bit for bit one library call on that row followed by the
table's rows."""

import pickle

import numpy as np
import pytest

import plovrin
from helpers import (MEASURES, PATIENT_TYPES, PATIENT_WEIGHTS, RecordingLibrary, awkward_data, bits, direct,
                     new_patients, patients)

nan = float("nan")
pd = pytest.importorskip("pandas")
# Random tables hold binary columns with other values on purpose.
pytestmark = pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")


# The frame's codes: text levels in order of first appearance, the category's
# in its categories' order, bools and named values as 1 and 0.
CODED = np.array([[34, 0, 0, 1, 1, 1], [41, 1, 1, 0, 0, nan], [29, 0, 0, 1, 1, 3], [52, 2, nan, 0, nan, 4],
                  [45, nan, 2, 0, 0, 2], [38, 1, 1, nan, 1, 1]])
CODES = [4, 3, 3, 2, 2, 4]
FRAME_WEIGHTS = [0.25, 2.0, 1, 1, 1, 1]


def same(a, b):
    return np.array_equal(bits(np.asarray(a)), bits(np.asarray(b)))


class TestConvertedOnce:
    @pytest.mark.parametrize("measure", MEASURES)
    @pytest.mark.parametrize("layout", ["F", "C"])
    def test_the_methods_give_the_functions_bits(self, measure, layout):
        kwargs = MEASURES[measure][0]
        X = awkward_data(np.random.default_rng(31), 60, 7)
        X = np.asfortranarray(X) if layout == "F" else np.ascontiguousarray(X)
        table = plovrin.Table(X, **kwargs)
        for reference in (0, 17, 59):
            assert same(table.dissimilarity(reference, threads=3), plovrin.dissimilarity(X, reference=reference,
                                                                                         **kwargs))
            best, expected = table.nearest(5, reference), plovrin.nearest(X, 5, reference=reference, **kwargs)
            assert list(best.rows) == list(expected.rows) and same(best.dissimilarity, expected.dissimilarity)
            assert (best.undefined, best.nan) == (expected.undefined, expected.nan)
        for square in (False, True):
            assert same(table.pairwise(square=square, threads=2), plovrin.pairwise(X, square=square, **kwargs))

    def test_a_frame_table_labels_its_results_as_the_functions_do(self):
        frame = patients()
        table = plovrin.Table(frame, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        assert table.types.tolist() == CODES and table.weights.tolist() == FRAME_WEIGHTS
        assert same(table.matrix, CODED) and table.matrix.flags.f_contiguous
        for reference in ("ann", "dev", "fay"):
            got = table.dissimilarity(reference)
            expected = plovrin.dissimilarity(frame, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS, reference=reference)
            assert list(got.index) == list(expected.index) and same(got, expected)
            assert list(table.nearest(3, reference).rows) == list(
                plovrin.nearest(frame, 3, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS, reference=reference).rows)
        square = table.pairwise(square=True)
        assert list(square.index) == list(frame.index)
        assert same(square, plovrin.pairwise(frame, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS, square=True))

    def test_calls_read_the_one_matrix_the_table_made(self):
        X = np.arange(40.0).reshape(10, 4)  # C order: the table makes a column-major copy once
        table = plovrin.Table(X, types=["quant", "nominal", "quant", "asym"])
        lib = RecordingLibrary()
        table.dissimilarity(library=lib)
        table.nearest(2, library=lib)
        assert [call[2] for call in lib.calls] == [table.matrix.ctypes.data] * 2
        assert table.matrix.flags.f_contiguous and not table.matrix.flags.writeable
        X[0, 0] = 99.0  # the caller's array, not the table's
        assert table.matrix[0, 0] == 0.0

    def test_a_fortran_ordered_float64_array_is_kept_where_it_is(self):
        X = np.asfortranarray(np.arange(12.0).reshape(4, 3))
        table = plovrin.Table(X)
        assert table.matrix.ctypes.data == X.ctypes.data and table.metric == "euclidean"

    def test_what_the_table_tells(self):
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        assert table.levels == {"blood": ("A", "B", "O"), "ward": ("x", "y", "z")}
        assert (len(table), table.shape, table.columns) == (6, (6, 6), list(patients().columns))
        assert table.metric is None and repr(table) == "plovrin.Table(6 rows x 6 columns, mixed mode)"
        metric = plovrin.Table([[0, 1], [2, 3]], "manhattan")
        assert (metric.metric, metric.types, metric.weights, metric.levels) == ("manhattan", None, None, {})
        repeated = plovrin.Table(pd.DataFrame([["a", "b"], ["c", "b"]], columns=["k", "k"]))
        assert repeated.levels == {0: ("a", "c"), 1: ("b",)}

    def test_a_table_travels_by_pickle(self):
        # As it would to the workers of a cluster.
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        table.convert(new_patients())  # the levels' lookup, built
        again = pickle.loads(pickle.dumps(table))
        assert same(again.matrix, table.matrix) and again.levels == table.levels
        assert not again.matrix.flags.writeable
        assert same(again.dissimilarity("bob"), table.dissimilarity("bob"))
        assert same(again.convert(new_patients()), TestNewRows.CODED)

    def test_refusals_at_construction_and_at_a_call(self):
        with pytest.raises(ValueError, match="weights apply to mixed mode only"):
            plovrin.Table([[0, 1], [2, 3]], weights=[1, 1])
        table = plovrin.Table([[0, 1], [2, 3]])
        with pytest.raises(IndexError, match="reference 2 is not a row position of data with 2 rows"):
            table.dissimilarity(2)
        with pytest.raises(ValueError, match="threads must be at least 1"):
            table.pairwise(threads=0)
        with pytest.raises(ValueError, match="k must be at least 1"):
            table.nearest(0)


def one_call(query, table_matrix, table):
    """One direct library call on the query row followed by the table's rows."""
    arguments = table.arguments
    return direct(np.vstack([query, table_matrix]), arguments.mode, arguments.selector, arguments.codes,
                  arguments.weights)


class TestNewRows:
    # Their codes in the table's columns: "AB" and "0" levels of their own
    # after the table's three, in order of first appearance; "w" after x, y, z.
    CODED = np.array([[40, 3, 3, 0, 0, 2], [nan, 2, 1, 1, 1, nan], [29, 0, nan, 1, nan, 7], [61, 4, 0, nan, 1, 1]])

    def test_new_rows_read_with_the_tables_columns_kinds_and_levels(self):
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        got = table.convert(new_patients())
        assert got.flags.f_contiguous and same(got, self.CODED)
        # Each new row against the table: one call on it and the table's rows,
        # as if it were the first row of the table itself.
        for k in range(4):
            values = one_call(got[k], table.matrix, table)
            whole = pd.concat([new_patients().iloc[[k]][list(patients().columns)], patients()])
            whole["ward"] = whole["ward"].astype(object)
            expected = plovrin.dissimilarity(whole, types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
            assert same(values, expected)

    @pytest.mark.parametrize("form", [lambda q: q.to_numpy(dtype=object), lambda q: q.to_numpy(dtype=object).tolist()])
    def test_an_array_table_reads_rows_by_position(self, form):
        frame = patients()
        columns = list(frame.columns)
        table = plovrin.Table(frame.to_numpy(dtype=object), types=[CODES[0], 3, 3, PATIENT_TYPES["sex"], 2, 4])
        rows = form(new_patients()[columns].astype({"ward": object}))
        assert same(table.convert(rows), self.CODED)

    def test_numbers_against_a_table_of_numbers(self):
        rng = np.random.default_rng(4)
        X = awkward_data(rng, 40, 7)
        table = plovrin.Table(X, types=[1, 2, 3, 4, 0, 3, 9])
        new = awkward_data(rng, 5, 7)
        got = table.convert(new)
        assert same(got, new) and got.flags.f_contiguous
        for form in (new.tolist(), np.ascontiguousarray(new)):
            assert same(table.convert(form), new)

    def test_a_table_of_one_row_and_no_text(self):
        table = plovrin.Table([["a", 1.0]], types=["nominal", "quant"])
        assert same(table.convert([["b", 2], ["a", None]]), [[1.0, 2.0], [0.0, nan]])
        empty = plovrin.Table(np.empty((0, 2), dtype=object), types=["nominal", "quant"])
        assert same(empty.convert([["b", 2], ["c", 3]]), [[0.0, 2.0], [1.0, 3.0]])

    def test_binary_values_of_new_rows_are_warned_about(self):
        table = plovrin.Table([[0, 1.0], [1, 2.0]], types=["sym", "quant"])
        with pytest.warns(plovrin.BinaryValueWarning, match=r"column 0 \(sym\): 1 value is neither 0 nor 1"):
            table.convert([[2, 1.0]])

    @pytest.mark.parametrize("rows, error, message", [
        (pd.DataFrame({"age": [1.0], "blood": ["A"], "ward": ["x"], "sex": ["f"], "smoker": [True]}), KeyError,
         "rows have no column 'visits', which the table has"),
        (patients().assign(extra=1), ValueError, "rows have column 'extra', which the table does not have"),
        (patients().assign(blood=[1, 2, 3, 4, 5, 6]), ValueError,
         "rows row 'ann', column 'blood': 1 is not text, in a nominal column of text"),
        (patients().assign(sex="x"), ValueError, "rows row 'ann', column 'sex': 'x' is not a binary value"),
        ([[1, 2]], ValueError, "rows have 2 columns but the table has 6"),
    ])
    def test_rows_that_do_not_fit_are_refused(self, rows, error, message):
        table = plovrin.Table(patients(), types=PATIENT_TYPES, weights=PATIENT_WEIGHTS)
        with pytest.raises(error, match=message):
            table.convert(rows)

    def test_text_in_a_nominal_column_of_numbers_is_refused(self):
        table = plovrin.Table([[1, 0.5], [2, 1.5]], types=["nominal", "quant"])
        with pytest.raises(ValueError, match="rows row 0, column 0: 'a' is text, in a nominal column of numbers"):
            table.convert([["a", 1.0]])

    def test_a_table_whose_column_names_repeat_takes_rows_in_its_order(self):
        frame = pd.DataFrame([["a", 1.0], ["b", 2.0]], columns=["k", "k"])
        table = plovrin.Table(frame, types=["nominal", "quant"])
        assert same(table.convert(pd.DataFrame([["b", 5.0]], columns=["k", "k"])), [[1.0, 5.0]])
        with pytest.raises(ValueError, match="cannot be matched by name"):
            table.convert(pd.DataFrame([[5.0, "b"]], columns=["j", "k"]))
