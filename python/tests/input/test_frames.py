"""pandas DataFrames: the columns' types from their dtypes, types and
weights by column name, results labelled by the index, references by label."""

import numpy as np
import pytest

import plovrin
from helpers import bits, direct, direct_against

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
