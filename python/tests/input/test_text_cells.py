"""Columns of text, numbers and None as people keep them: text levels,
binary text, missing values by name; every result has the bits of a direct
call on the coded matrix."""

import os
import subprocess
import sys

import numpy as np
import pytest

import plovrin
from helpers import LIBRARY_PATH, bits, direct
from plovrin._input.table import convert

nan = float("nan")


class TestTextCells:
    @pytest.mark.parametrize("column, kind, codes", [
        # Nominal: trimmed text, case kept, codes in order of first appearance;
        # text that reads as nan is missing.
        (["b", " a", "a ", "A", "b", None, nan], "nominal", [0, 1, 1, 2, 0, nan, nan]),
        (["nan", "b", " NaN ", "NAN", "nan", "b", "nana"], "nominal", [nan, 0, nan, nan, nan, 0, 1]),
        (["-nan", "b", " +NaN", "-NAN ", "+-nan", "nan-"], "nominal", [nan, 0, nan, nan, 1, 2]),
        ([3, 1, 3, None, 2.5], "nominal", [3, 1, 3, nan, 2.5]),
        # Binary: 0/1 and yes/no, true/false, y/n in any case.
        (["yes", "No", " TRUE", "false ", "Y", "n", "1", "0", None], "sym", [1, 0, 1, 0, 1, 0, 1, 0, nan]),
        ([True, False, 1, 0, nan], "asym", [1, 0, 1, 0, nan]),
        (["f", "m", " m", None], ("sym", {"f": 1, "m": 0}), [1, 0, 0, nan]),
        (["Smoker", "never"], ("asym", {"Smoker": 1, "never": 0}), [1, 0]),
        # Quantitative: numbers; bools are 1 and 0.
        ([1.5, None, True, 2**60], "quant", [1.5, nan, 1, 2.0**60]),
        # A missing first cell says nothing of the column: the cells after it do.
        ([None, "f", "m", "f"], "nominal", [nan, 0, 1, 0]),
        ([nan, "no", "yes"], "sym", [nan, 0, 1]),
        ([None, 2.5, 3], "nominal", [nan, 2.5, 3]),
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


class TestPandasMissingValues:
    """pandas' NA (and NaT) is a missing value in any container, as None and
    NaN are; in a nominal column too."""

    pd = pytest.importorskip("pandas")

    def test_in_lists_object_arrays_and_an_integer_frames_array(self):
        NA = self.pd.NA
        cases = [
            ([[1.0, 2], [NA, 3]], {}, [[1.0, 2], [nan, 3]]),
            (np.array([[1, NA], [2, 3], [None, 4]], dtype=object), {"metric": "manhattan"},
             [[1, nan], [2, 3], [nan, 4]]),
            (self.pd.DataFrame({"a": [1, None, 3], "b": [4, 5, None]}, dtype="Int64").to_numpy(), {},
             [[1, 4], [nan, 5], [3, nan]]),
            ([["a", 1.0], [NA, 2], ["a", self.pd.NaT], ["b", 4]], {"types": ["nominal", "quant"]},
             [[0, 1.0], [nan, 2], [0, nan], [1, 4]]),
        ]
        for X, kwargs, coded in cases:
            got = plovrin.dissimilarity(X, **kwargs)
            mode, metric = (1, 0) if "types" in kwargs else (0, 2 if kwargs else 1)
            expected = direct(np.array(coded, dtype=float), mode, metric, [3, 4] if mode else None,
                              [1, 1] if mode else None)
            assert np.array_equal(bits(got), bits(expected)), X


# Text levels with blanks and nan, binary text, numbers with None, NaN and
# 2**53 in object cells, text after a missing first cell, for the reading
# without pandas.
CELLS = [["b", "yes", 3, 1.5, None], [" a", "No", None, 2**53, "f"], ["a ", None, 2, True, "m"],
         [None, "y", 3, nan, "f"], ["nan", "n", 1, 0, None]]
KINDS = ["nominal", "sym", "nominal", "quant", "nominal"]
NEW_ROWS = [["c", 1, 2, 0, "m"], ["b", "no", 4, 1, None]]
WITHOUT_PANDAS = """
import sys
sys.modules["pandas"] = None  # not loaded, and cannot be
import numpy as np, plovrin
from plovrin._input.table import convert
nan = float("nan")
table = plovrin.Table(%r, types=%r)
print(convert(%r, types=%r).matrix.view(np.uint64).tolist())
print(table.convert(%r).view(np.uint64).tolist())
for bad in ([["a"], [3]], [[1], [{}]]):
    try:
        plovrin.dissimilarity(bad, types=["nominal"])
    except (TypeError, ValueError) as error:
        print(type(error).__name__, error)
""" % (CELLS, KINDS, CELLS, KINDS, NEW_ROWS)


class TestWithoutPandas:
    def test_the_same_codes_and_refusals(self):
        # Where pandas is not loaded, text is factorised by numpy's sort.
        env = dict(os.environ, PLOVRIN_LIBRARY=LIBRARY_PATH,
                   PYTHONPATH=os.path.join(os.path.dirname(plovrin.__file__), ".."))
        run = subprocess.run([sys.executable, "-c", WITHOUT_PANDAS], env=env, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        table = plovrin.Table(CELLS, types=KINDS)
        assert run.stdout.splitlines() == [
            str(convert(CELLS, types=KINDS).matrix.view(np.uint64).tolist()),
            str(table.convert(NEW_ROWS).view(np.uint64).tolist()),
            "ValueError data row 1, column 0: 3 is not text, in a nominal column of text; give every level as text",
            "TypeError data row 1, column 0: {} is not a real number",
        ]
        assert table.matrix[:, 0].tolist()[:3] == [0.0, 1.0, 1.0]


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
