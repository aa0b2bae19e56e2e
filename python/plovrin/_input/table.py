"""Data and arguments made into what the library reads: a float64 matrix in
row order, the mode and measure, type codes and weights.

Data is any 2-D array-like (lists, numpy arrays, masked arrays, whose masked
cells read as NaN) or a pandas DataFrame. Numbers pass as they are, converted
exactly; text is read by the rules of text_cells, column by column.
"""

import numpy as np

from .._codes import EUCLIDEAN, MANHATTAN, METRIC_MODE, MIXED_MODE, NOMINAL, is_binary
from . import frames
from .binary_warning import warn_about_binary_values
from .exact import INT32_MAX, exact_doubles
from .text_cells import binary_column, missing_text, nominal_column, numbers_column, without_missing_text
from .variable_types import column_types
from .weights import column_weights

METRICS = {"euclidean": EUCLIDEAN, "manhattan": MANHATTAN}
METRIC_TEXT = "metric mode reads numbers; give types to read text as nominal or binary values"


class Table:
    """What one or more library calls over the same data need."""

    def __init__(self, matrix, mode, selector, codes, weights, names, index):
        self.matrix = matrix  # float64 in any layout, one row per observation
        self.mode = mode  # MIXED_MODE or METRIC_MODE
        self.selector = selector  # metric mode: EUCLIDEAN or MANHATTAN
        self.codes = codes  # int32 type codes, mixed mode only
        self.weights = weights  # float64 weights, mixed mode only
        self.names = names  # the columns' names: a frame's labels, else positions
        self.index = index  # a frame's index, else None


def _cell_namer(names, index):
    if index is None:
        return lambda j: lambda i: "data row %d, column %d" % (i, j)
    return lambda j: lambda i: "data row %r, column %r" % (index[i], names[j])


def as_array(X):
    """Array-like data as a 2-D array: of numbers, or of Python objects when
    it holds anything else (text, None)."""
    numeric, objects = _array_columns(X)
    return numeric if numeric is not None else objects


def _array_columns(X):
    """(numeric 2-D array, None) or (None, 2-D object array) of array-like data."""
    if not isinstance(X, np.ndarray):
        given = X
        X = np.asarray(given)
        if X.dtype.kind in "US":
            # asarray turns the numbers of a list holding text into text too.
            X = np.array(given, dtype=object)
    if X.ndim != 2:
        raise ValueError("data must be 2-D (observations by variables), not %d-D" % X.ndim)
    if X.dtype.kind in "biuf":
        return X, None
    if X.dtype.kind in "US":
        return None, X.astype(object)
    if X.dtype.kind == "O":
        return None, np.ma.filled(X, None) if np.ma.isMaskedArray(X) else X
    raise TypeError("data must be real numbers or text, not %s" % X.dtype)


def _check_counts(nobs, nvar):
    if nobs > INT32_MAX or nvar > INT32_MAX:
        raise ValueError(
            "data has %d observations and %d variables; each count must be at most %d" % (nobs, nvar, INT32_MAX)
        )


def _convert(cells, column_type, where):
    if isinstance(cells, np.ndarray) and cells.dtype.kind in "biuf":
        return exact_doubles(cells, lambda at: where(at[0]))
    if column_type is None:
        return numbers_column(cells, where, METRIC_TEXT)
    code, named = column_type
    if is_binary(code):
        return binary_column(cells, where, named)
    if code == NOMINAL:
        return nominal_column(cells, where)
    return numbers_column(cells, where)


def prepare(X, metric=None, types=None, weights=None, check_weights=True, na_values=None):
    """The Table of data X with the arguments of a call."""
    missing = missing_text(na_values)
    if frames.is_frame(X):
        names, columns, inferred = frames.frame_columns(X)
        index, numeric, nobs = X.index, None, X.shape[0]
    else:
        numeric, objects = _array_columns(X)
        nobs, nvar = (numeric if numeric is not None else objects).shape
        names = range(nvar)
        columns = None if objects is None else [objects[:, j] for j in range(nvar)]
        index, inferred = None, None
    _check_counts(nobs, len(names))

    if metric is not None and types is not None:
        raise ValueError("metric applies to metric mode only, not with types")
    if metric is not None or (types is None and inferred is None):
        if weights is not None:
            raise ValueError("weights apply to mixed mode only: give types as well")
        if metric is not None and metric not in METRICS:
            raise ValueError("unknown metric %r (euclidean or manhattan)" % (metric,))
        mode, selector, kinds = METRIC_MODE, METRICS[metric or "euclidean"], [None] * len(names)
    else:
        # The routine reads no metric in mixed mode.
        mode, selector, kinds = MIXED_MODE, 0, column_types(types, names, inferred)

    cell = _cell_namer(names, index)
    if numeric is not None:
        # Doubles stay where they are, in any layout: the calls copy the rows
        # they need, a piece at a time, which is cheaper than one copy of the
        # whole matrix in column order.
        matrix = exact_doubles(numeric, lambda at: cell(at[1])(at[0]))
    else:
        matrix = np.empty((nobs, len(names)), dtype=np.float64, order="F")
        for j, cells in enumerate(columns):
            if not isinstance(cells, np.ndarray) or cells.dtype == object:
                cells = without_missing_text(cells, missing)
            matrix[:, j] = _convert(cells, kinds[j], cell(j))

    if mode == METRIC_MODE:
        return Table(matrix, mode, selector, None, None, names, index)
    codes = np.array([code for code, _ in kinds], dtype=np.int32)
    w = column_weights(weights, names, check_weights)
    warn_about_binary_values(matrix, codes, names)
    return Table(matrix, mode, selector, codes, w, names, index)
