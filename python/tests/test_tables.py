"""Tables as people keep them: text categories, types by column name, any
reference row, and pandas DataFrames. Text becomes the library's own doubles,
so every result has the bits of a direct call on the coded matrix."""

import numpy as np
import pytest

import plovrin
from helpers import bits, direct, direct_against

nan = float("nan")


class TestTextCells:
    @pytest.mark.parametrize("column, kind, codes", [
        # Nominal: trimmed text, case kept, codes in order of first appearance.
        (["b", " a", "a ", "A", "b", None, nan], "nominal", [0, 1, 1, 2, 0, nan, nan]),
        ([3, 1, 3, None, 2.5], "nominal", [3, 1, 3, nan, 2.5]),
        # Binary: 0/1 and yes/no, true/false, y/n in any case.
        (["yes", "No", " TRUE", "false ", "Y", "n", "1", "0", None], "sym", [1, 0, 1, 0, 1, 0, 1, 0, nan]),
        ([True, False, 1, 0, nan], "asym", [1, 0, 1, 0, nan]),
        (["f", "m", " m", None], ("sym", {"f": 1, "m": 0}), [1, 0, 0, nan]),
        (["Smoker", "never"], ("asym", {"Smoker": 1, "never": 0}), [1, 0]),
        # Quantitative: numbers; bools are 1 and 0.
        ([1.5, None, True, 2**60], "quant", [1.5, nan, 1, 2.0**60]),
    ])
    def test_cells_read_as_the_codes_of_their_kind(self, column, kind, codes):
        ages = [30, 41, 29, 52, 45, 38, 61, 27, 33][: len(column)]
        X = [[age, cell] for age, cell in zip(ages, column)]
        types = ["quant", kind]
        got = plovrin.dissimilarity(X, types=types, weights=[1, 2])
        code = kind if isinstance(kind, str) else kind[0]
        coded = np.array([[age, c] for age, c in zip(ages, codes)], dtype=float)
        expected = direct(coded, 1, 0, [4, plovrin.TYPE_CODES[code]], [1, 2])
        assert np.array_equal(bits(got), bits(expected))

    @pytest.mark.parametrize("column, kind, error, message", [
        (["f", "m"], "sym", ValueError,
         r"data row 0, column 1: 'f' is not a binary value \(0/1, yes/no, true/false or y/n\); a column of other "
         r"text is nominal, or a binary one whose type names its two values"),
        (["yes", "maybe"], "asym", ValueError, "data row 1, column 1: 'maybe' is not a binary value"),
        (["f", "x"], ("sym", {"f": 1, "m": 0}), ValueError,
         r"data row 1, column 1: 'x' is not a binary value \(the values its type names: 'f', 'm'\)"),
        (["a", " "], "nominal", ValueError, "data row 1, column 1: empty text; give None or NaN for a missing value"),
        (["a", 3], "nominal", ValueError, "data row 1, column 1: 3 is not text, in a nominal column of text"),
        (["1.5", 2], "quant", ValueError, r"data row 0, column 1: '1.5' is text, not a number \(a quantitative"),
        ([2, {}], "sym", TypeError, r"data row 1, column 1: {} is not a real number"),
        (["f", "m"], ("nominal", {"f": 1}), ValueError, r"types\[1\]: only a binary type names its values"),
        (["f", "m"], ("sym", {"f": 1, "m": 1}), ValueError, r"types\[1\]: name text for both binary values"),
        (["f", "m"], ("sym", {"f": 1, "m": 2}), ValueError, r"types\[1\]: 'm' must read as 0 or 1, not 2"),
        (["f", "m"], ("sym", ["f", "m"]), TypeError, r"types\[1\]: the values of a binary type are a dict"),
    ])
    def test_bad_cells_are_refused_by_name(self, column, kind, error, message):
        with pytest.raises(error, match=message):
            plovrin.dissimilarity([[1, c] for c in column], types=["quant", kind])

    def test_levels_are_read_per_column(self):
        # The same text in two columns is two unrelated levels; only equality counts.
        X = [["x", "y"], ["y", "x"], ["x", "x"]]
        got = plovrin.dissimilarity(X, types=["nominal", "nominal"])
        assert list(got) == [1.0, 0.5]


class TestTypesByName:
    def test_a_dict_types_the_columns_it_names_and_the_rest_are_quantitative(self):
        X = [[30, "f", 1, 61.5], [41, "m", 0, 80.0], [29, "f", 1, 58.0]]
        got = plovrin.dissimilarity(X, types={1: "nominal", 2: "asym"}, weights={3: 0.5})
        expected = plovrin.dissimilarity(X, types=["quant", "nominal", "asym", "quant"], weights=[1, 1, 1, 0.5])
        assert np.array_equal(bits(got), bits(expected))

    @pytest.mark.parametrize("types, weights, error, message", [
        ({7: "nominal"}, None, KeyError, "types names column 7, which the data does not have"),
        ({0: "nominal"}, {"x": 1}, KeyError, "weights names column 'x', which the data does not have"),
        ({0: "ordinal"}, None, ValueError, r"types\[0\]: unknown type 'ordinal'"),
    ])
    def test_names_the_data_does_not_have(self, types, weights, error, message):
        with pytest.raises(error, match=message):
            plovrin.dissimilarity([[1, 2], [3, 4]], types=types, weights=weights)


class TestReferenceRow:
    @pytest.mark.parametrize("reference", [0, 2, 4])
    @pytest.mark.parametrize("threads", [1, 3])
    def test_any_row_is_the_reference_and_the_others_keep_their_order(self, reference, threads):
        nan_payload = np.array([0x7FF0000000000077], dtype=np.uint64).view(np.float64)[0]
        X = np.array([[0, 1, 2.5], [1, 1, nan_payload], [1, 0, -3], [0, 0, np.inf], [1, 1, 7]])
        for kwargs, mode, metric, types in (({}, 0, 1, None), ({"metric": "manhattan"}, 0, 2, None),
                                            ({"types": [1, 2, 4]}, 1, 0, [1, 2, 4])):
            got = plovrin.dissimilarity(X, reference=reference, threads=threads, **kwargs)
            expected = direct_against(X, reference, mode, metric, types, None if types is None else [1, 1, 1])
            assert np.array_equal(bits(got), bits(expected))

    @pytest.mark.parametrize("reference, error, message", [
        (5, ValueError, "reference 5 is not a row position of data with 5 rows"),
        (-1, ValueError, "reference -1 is not a row position"),
        (1.0, TypeError, r"reference must be a row position \(an integer\), not 1.0"),
        (True, TypeError, "reference must be a row position"),
        ("ann", TypeError, "reference must be a row position"),
    ])
    def test_bad_references_are_refused(self, reference, error, message):
        with pytest.raises(error, match=message):
            plovrin.dissimilarity(np.zeros((5, 2)), reference=reference)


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


class TestMissingText:
    @pytest.mark.parametrize("kind, column, codes", [
        ("quant", [1.5, "NA", " N/A ", 4.0, "?"], [1.5, nan, nan, 4.0, nan]),
        ("nominal", ["a", "null", "b", "a", "NA"], [0, nan, 1, 0, nan]),
        ("sym", ["yes", "?", "no", "NA", "y"], [1, nan, 0, nan, 1]),
    ])
    def test_listed_texts_read_as_missing_in_every_kind(self, kind, column, codes):
        X = [[k, cell] for k, cell in enumerate(column)]
        got = plovrin.dissimilarity(X, types=["quant", kind], na_values=plovrin.NA_VALUES)
        coded = np.array([[k, c] for k, c in enumerate(codes)], dtype=float)
        assert np.array_equal(bits(got), bits(direct(coded, 1, 0, [4, plovrin.TYPE_CODES[kind]], [1, 1])))

    def test_metric_mode_and_a_chosen_list(self):
        X = [[0, 0], ["-", 4], [1, 1]]
        got = plovrin.dissimilarity(X, "manhattan", na_values=["-"])
        assert np.isnan(got[0]) and got[1] == 2.0

    def test_without_a_list_text_is_text(self):
        got = plovrin.dissimilarity([["NA"], ["NA"], ["b"]], types=["nominal"])
        assert list(got) == [0.0, 1.0]  # "NA" is a level like any other
        with pytest.raises(ValueError, match="'NA' is text, not a number"):
            plovrin.dissimilarity([[1], ["NA"]], "manhattan")

    @pytest.mark.parametrize("na_values", ["NA", ["NA", 1]])
    def test_na_values_are_texts(self, na_values):
        with pytest.raises(TypeError, match="na_values must be a list of texts"):
            plovrin.dissimilarity([[1], [2]], na_values=na_values)
