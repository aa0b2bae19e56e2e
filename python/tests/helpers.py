"""What the tests of the package share: the library called directly through
ctypes, the three ways of measuring, bit patterns, awkward data, and a
library that records its calls."""

import ctypes
import os

import numpy as np

import plovrin
from plovrin._codes import EUCLIDEAN, MANHATTAN, METRIC_MODE, MIXED_MODE

LIBRARY_PATH = os.environ["PLOVRIN_LIBRARY"]
UNDEFINED = 0xBFF0000000000000  # -1.0

# Mixed-mode columns of every kind, two of them under other codes of theirs.
TYPES = [1, 2, 3, 4, 0, 3, 9]
WEIGHTS = [1.0, 0.5, 2.0, 0.25, 3.0, 1.0, 1.5]


def measures(types=TYPES, weights=WEIGHTS):
    """The three ways of measuring by name: (the package's keyword
    arguments, the direct call's mode, metric, type codes and weights).
    Without `weights` the package is given none and the call weights 1."""
    mixed = {"types": types} if weights is None else {"types": types, "weights": weights}
    return {
        "euclidean": ({}, (METRIC_MODE, EUCLIDEAN, None, None)),
        "manhattan": ({"metric": "manhattan"}, (METRIC_MODE, MANHATTAN, None, None)),
        "mixed": (mixed, (MIXED_MODE, 0, types, [1.0] * len(types) if weights is None else weights)),
    }


MEASURES = measures()


def bits(a):
    return np.asarray(a, dtype=np.float64).view(np.uint64)


def from_bits(*patterns):
    return np.array(patterns, dtype=np.uint64).view(np.float64)


def direct(X, mode, metric=0, types=None, weights=None):
    """cldaisy_ called through ctypes with the caller's own storage: row 0 of
    X against every other row."""
    routine = ctypes.CDLL(LIBRARY_PATH).cldaisy_
    routine.restype = None
    X = np.asfortranarray(X, dtype=np.float64)
    nobs, nvar = X.shape
    out = np.full(max(nobs - 1, 0), 12345.0)
    i32 = ctypes.c_int32
    t = None if types is None else np.ascontiguousarray(types, dtype=np.int32)
    w = None if weights is None else np.ascontiguousarray(weights, dtype=np.float64)
    routine(ctypes.byref(i32(nobs)), ctypes.byref(i32(nvar)), X.ctypes.data_as(ctypes.c_void_p), None,
            None if w is None else w.ctypes.data_as(ctypes.c_void_p), None, ctypes.byref(i32(mode)),
            None if t is None else t.ctypes.data_as(ctypes.c_void_p), ctypes.byref(i32(metric)), None,
            out.ctypes.data_as(ctypes.c_void_p))
    return out


def direct_against(X, r, mode, metric=0, types=None, weights=None):
    """Row r of X against every other row, in row order, by one direct call
    on the matrix with row r moved to the front."""
    X = np.asarray(X, dtype=np.float64)
    order = [r] + [i for i in range(X.shape[0]) if i != r]
    return direct(X[order], mode, metric, types, weights)


def awkward_data(rng, nobs, nvar):
    """Random values with binary values, repeats, NaNs with payloads, signed
    zeros, infinities and subnormals mixed in."""
    X = rng.normal(size=(nobs, nvar)) * 10.0 ** rng.integers(-3, 4, size=(nobs, nvar))
    pick = rng.random(size=X.shape)
    X[pick < 0.3] = rng.integers(0, 2, size=X.shape)[pick < 0.3]
    specials = from_bits(0x7FF0000000000123, 0xFFF8000000000456, 0x8000000000000000, 0x7FF0000000000000,
                         0xFFF0000000000000, 0x0000000000000001)
    mask = pick > 0.97
    X[mask] = rng.choice(specials, size=mask.sum())
    X[rng.integers(1, nobs, size=nobs // 4), :] = X[0, :]
    return X


class RecordingLibrary:
    """Passes every call on to the real library and keeps its addresses."""

    def __init__(self):
        self.real = plovrin.load_library(LIBRARY_PATH)
        self.calls = []

    def cldaisy(self, *addresses):
        self.calls.append(addresses)
        self.real.cldaisy(*addresses)


def patients():
    """A frame with a column of every form and kind: numbers, text levels
    (with blanks around some), a category, binary text with named values,
    True/False with gaps as read_csv keeps them, nullable integers."""
    import pandas as pd

    return pd.DataFrame({
        "age": [34.0, 41, 29, 52, 45, 38],
        "blood": ["A", "B ", " A", "O", None, "B"],
        "ward": pd.Categorical(["x", "y", "x", None, "z", "y"]),
        "sex": ["f", "m", "f", "m", "m", None],
        "smoker": np.array([True, False, True, None, False, True], dtype=object),
        "visits": pd.array([1, None, 3, 4, 2, 1], dtype="Int64"),
    }, index=["ann", "bob", "cleo", "dev", "eve", "fay"])


PATIENT_TYPES = {"sex": ("sym", {"f": 1, "m": 0})}
PATIENT_WEIGHTS = {"age": 0.25, "blood": 2.0}


def new_patients():
    """New rows, their columns in another order: levels of the table (one
    with blanks around it), levels only here, missing cells of each form."""
    import pandas as pd

    return pd.DataFrame({
        "visits": pd.array([2, None, 7, 1], dtype="Int64"),
        "smoker": [False, True, None, True],
        "sex": [" m", "f", "f", None],
        "ward": pd.Categorical(["w", "y", None, "x"], categories=["y", "w", "x"]),
        "blood": ["AB", " O", "A", "0"],
        "age": [40.0, np.nan, 29, 61],
    }, index=["new1", "new2", "new3", "new4"])
