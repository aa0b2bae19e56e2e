"""pandas DataFrames: the columns' types from their dtypes, types and
weights by column name, results labelled by the index, references by label;
the measure of a frame of numbers; every dtype's form giving the same bits."""

import io

import numpy as np
import pytest

import plovrin
from helpers import RecordingLibrary, bits, direct, direct_against

nan = float("nan")


class TestDataFrames:
    pd = pytest.importorskip("pandas")

    def frame(self):
        pd = self.pd
        return pd.DataFrame({
            "age": [34, np.nan, 29, 52, 45],
            "sex": ["f", "m", "f", "m", None],
            "smoker": [True, False, True, False, True],
            "blood": pd.Categorical(["A", "B", "A", "O", "B"]),
            "visits": pd.array([1, None, 3, 4, 2], dtype="Int64"),
            "ward": pd.array(["x", "y", None, "x", "y"], dtype="string"),
        }, index=["ann", "bob", "cleo", "dev", "eve"])

    # The codes of the frame above, column by column, with its dtypes' types.
    CODED = np.array([[34, 0, 1, 0, 1, 0], [nan, 1, 0, 1, nan, 1], [29, 0, 1, 0, 3, nan], [52, 1, 0, 2, 4, 0],
                      [45, nan, 1, 1, 2, 1]])
    TYPES = [4, 3, 2, 3, 4, 3]

    @pytest.mark.parametrize("reference, position", [(None, 0), ("dev", 3), ("bob", 1)])
    def test_columns_take_their_types_from_their_dtypes_and_results_their_labels(self, reference, position):
        got = plovrin.dissimilarity(self.frame(), reference=reference, threads=2)
        assert isinstance(got, self.pd.Series)
        assert list(got.index) == [label for k, label in enumerate(self.frame().index) if k != position]
        expected = direct_against(self.CODED, position, 1, 0, self.TYPES, [1] * 6)
        assert np.array_equal(bits(got.to_numpy()), bits(expected))

    def test_types_and_weights_by_column_name_override_the_dtypes(self):
        got = plovrin.dissimilarity(self.frame(), types={"smoker": "asym", "visits": "nominal"},
                                    weights={"age": 0.25})
        types = [4, 3, 1, 3, 3, 3]
        assert np.array_equal(bits(got.to_numpy()), bits(direct(self.CODED, 1, 0, types, [0.25] + [1] * 5)))

    def test_metric_mode_on_a_frame_of_numbers(self):
        frame = self.pd.DataFrame({"x": [0, 3, 1], "y": [0.0, 4.0, 1.0]}, index=[10, 20, 30])
        got = plovrin.dissimilarity(frame, "euclidean")
        assert list(got.index) == [20, 30] and list(bits(got.to_numpy())) == [0x4014000000000000, 0x3FF6A09E667F3BCD]

    def test_pairwise_and_nearest_keep_the_labels(self):
        frame = self.frame()
        square = plovrin.pairwise(frame, square=True)
        assert list(square.index) == list(square.columns) == list(frame.index)
        condensed = plovrin.pairwise(frame)
        assert np.array_equal(bits(square.to_numpy()[0, 1:]), bits(condensed[:4]))
        best = plovrin.nearest(frame, 2, reference="cleo")
        values = plovrin.dissimilarity(frame, reference="cleo")
        finite = values[values.notna() & (values != -1)].sort_values(kind="stable")
        assert list(best.rows) == list(finite.index[:2])

    @pytest.mark.parametrize("reference, error, message", [
        ("zoe", KeyError, "reference 'zoe' is not a label of the data frame's index"),
        ("ann", ValueError, "reference 'ann' labels more than one row of the data frame"),
    ])
    def test_bad_labels_are_refused(self, reference, error, message):
        frame = self.pd.DataFrame({"x": [1, 2, 3]}, index=["ann", "bob", "ann"])
        with pytest.raises(error, match=message):
            plovrin.dissimilarity(frame, reference=reference)

    def test_a_column_of_another_dtype_is_refused(self):
        frame = self.pd.DataFrame({"when": self.pd.to_datetime(["2020-01-01", "2021-01-01"])})
        with pytest.raises(TypeError, match="column 'when' has dtype datetime64"):
            plovrin.dissimilarity(frame)


class TestTheMeasureOfAFrame:
    """Numbers without types are measured in metric mode, Euclidean unless a
    metric is named, in every container; a column that is not numbers puts
    a frame in mixed mode with the kinds of its dtypes."""

    pd = pytest.importorskip("pandas")
    X = np.array([[0.0, 0], [3, 4], [1, 1]])

    @pytest.mark.parametrize("make", [
        lambda pd, X: pd.DataFrame(X),
        lambda pd, X: pd.DataFrame({"a": X[:, 0].astype(np.int64), "b": X[:, 1].astype(np.float32)}),
        lambda pd, X: pd.DataFrame(X).astype("Int64"),
        lambda pd, X: pd.DataFrame(X).astype("Float64"),
        lambda pd, X: pd.DataFrame(X.T).T,  # a frame of one block in row order
    ])
    def test_numbers_are_euclidean_as_in_an_array(self, make):
        frame = make(self.pd, self.X)
        expected = direct(self.X, 0, 1)
        assert list(bits(expected)) == [0x4014000000000000, 0x3FF6A09E667F3BCD]
        assert np.array_equal(bits(plovrin.dissimilarity(frame).to_numpy()), bits(expected))
        assert np.array_equal(bits(plovrin.dissimilarity(frame, "manhattan").to_numpy()), bits(direct(self.X, 0, 2)))
        with pytest.raises(ValueError, match="weights apply to mixed mode only: give types as well"):
            plovrin.dissimilarity(frame, weights=[1, 2])

    # One column that is not numbers beside the numbers: mixed mode, with
    # the kinds of the dtypes; the numbers' column is quantitative.
    @pytest.mark.parametrize("make, code, coded", [
        (lambda pd: [True, False, True], 2, [1, 0, 1]),
        (lambda pd: ["x", "y", "x"], 3, [0, 1, 0]),
        (lambda pd: pd.Categorical(["x", "y", "x"]), 3, [0, 1, 0]),
        (lambda pd: pd.array(["x", "y", "x"], dtype="string"), 3, [0, 1, 0]),
        (lambda pd: pd.array([True, None, False], dtype="boolean"), 2, [1, nan, 0]),
        (lambda pd: np.array([True, None, False], dtype=object), 2, [1, nan, 0]),
        # A missing first cell: the cells after it give the kind.
        (lambda pd: np.array([None, True, False], dtype=object), 2, [nan, 1, 0]),
        (lambda pd: [None, "y", "x"], 3, [nan, 0, 1]),
    ])
    def test_a_column_that_is_not_numbers_makes_the_frame_mixed(self, make, code, coded):
        frame = self.pd.DataFrame({"n": self.X[:, 0], "other": make(self.pd)})
        expected = direct(np.column_stack([self.X[:, 0], coded]), 1, 0, [4, code], [1, 1])
        assert np.array_equal(bits(plovrin.dissimilarity(frame).to_numpy()), bits(expected))

    def test_true_and_false_with_a_gap_as_read_csv_keeps_them(self):
        text = "name,smoker,age\na,True,30\nb,,30\nc,False,31\n"
        frame = self.pd.read_csv(io.StringIO(text), index_col="name", float_precision="round_trip")
        assert frame["smoker"].dtype == object
        got = plovrin.dissimilarity(frame)
        assert list(got) == [0.0, 1.0]  # the gap takes no part; it is no mismatch
        as_boolean = plovrin.dissimilarity(frame.astype({"smoker": "boolean"}))
        assert np.array_equal(bits(got.to_numpy()), bits(as_boolean.to_numpy()))

    @pytest.mark.parametrize("call", [
        plovrin.dissimilarity, plovrin.pairwise, lambda X: plovrin.pairwise(X, square=True),
        lambda X: plovrin.nearest(X, 1).dissimilarity,
    ])
    def test_an_empty_frame_gives_what_an_empty_array_gives(self, call):
        got, expected = call(self.pd.DataFrame()), call(np.zeros((0, 0)))
        assert np.asarray(got).shape == expected.shape and np.asarray(got).dtype == np.float64

    def test_a_frame_of_float_columns_goes_to_the_library_where_pandas_holds_it(self):
        frame = self.pd.DataFrame({"a": [0.0, 3, 1], "b": [0.0, 4, 1]})  # one column-major block
        lib = RecordingLibrary()
        plovrin.dissimilarity(frame, library=lib)
        assert [call[2] for call in lib.calls] == [frame.to_numpy().ctypes.data]


class TestCategories:
    pd = pytest.importorskip("pandas")

    @pytest.mark.parametrize("kind, cells, coded", [
        ("nominal", ["b", " a", "a ", "A", "nan", None, "b"], [0, 1, 1, 2, nan, nan, 0]),
        ("sym", ["yes", "No", None, "y", "n"], [1, 0, nan, 1, 0]),
        ("quant", [2.5, 1, None, 2.5, -0.0], [2.5, 1, nan, 2.5, -0.0]),
        ("nominal", [None, "f", "m", "f"], [nan, 0, 1, 0]),
    ])
    def test_categories_object_and_string_columns_give_the_same_bits(self, kind, cells, coded):
        pd = self.pd
        ages = [30.0, 41, 29, 52, 45, 38, 61][: len(cells)]
        expected = direct(np.column_stack([ages, coded]), 1, 0, [4, plovrin.TYPE_CODES[kind]], [1, 1])
        forms = [pd.Categorical(cells), np.array(cells, dtype=object)]
        if kind != "quant":
            forms.append(pd.array(cells, dtype="string"))
        for column in forms:
            got = plovrin.dissimilarity(pd.DataFrame({"age": ages, "x": column}), types={"x": kind})
            assert np.array_equal(bits(got.to_numpy()), bits(expected)), column

    def test_a_category_no_cell_holds_is_not_read(self):
        pd = self.pd
        unused = pd.Categorical(["a", "b", "a"], categories=["a", "b", " "])
        assert list(plovrin.dissimilarity(pd.DataFrame({"x": unused}))) == [1.0, 0.0]
        used = pd.DataFrame({"x": pd.Categorical(["a", "b", " ", "b"])}, index=list("pqrs"))
        with pytest.raises(ValueError, match="data row 'r', column 'x': empty text"):
            plovrin.dissimilarity(used)
