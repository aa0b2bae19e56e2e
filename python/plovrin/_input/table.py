"""Data and arguments made into what the library reads (`convert`): a float64
matrix, the call's arguments (mode, metric, type codes, weights) and what
was learnt of each column; and new rows read the way a table's rows were
(`convert_rows`).

Data is any 2-D array-like (lists, numpy arrays, masked arrays, whose masked
cells read as NaN) or a pandas DataFrame. Numbers pass as they are, converted
exactly; other cells are read column by column by the rules of columns.py.

The measure: metric mode (Euclidean unless a metric is named) for numbers
without `types`, in every container; mixed mode with `types`, or for a
DataFrame with a column that is not numbers, whose kinds then come from its
dtypes (frames.py).
"""

from typing import Any, NamedTuple

import numpy as np

from .._call import Arguments
from .._codes import EUCLIDEAN, MANHATTAN, METRIC_MODE, MIXED_MODE
from . import by_name, frames
from .binary_warning import warn_about_binary_values
from .columns import Column, Numbers, Objects, is_nominal, read
from .exact import INT32_MAX, exact_doubles
from .text_cells import missing_text
from .variable_types import PLAIN_QUANTITATIVE, column_types
from .weights import column_weights

METRICS = {"euclidean": EUCLIDEAN, "manhattan": MANHATTAN}


class Converted(NamedTuple):
    matrix: np.ndarray  # float64, one row per observation
    arguments: Arguments  # what each library call on the matrix reads besides it
    columns: tuple  # a Column per variable
    names: Any  # the columns' names: a frame's labels (a list), else positions (a range)
    index: Any  # a frame's index, else None
    missing: frozenset  # the texts read as missing
    from_frame: bool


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


def as_array(X):
    """Array-like data as a 2-D array: of numbers, or of Python objects when
    it holds anything else (text, None)."""
    numeric, objects = _array_columns(X)
    return numeric if numeric is not None else objects


def _cell_namer(what, names, index):
    """where(j)(i): the name of cell (i, j) of `what` ("data", "rows")."""
    if index is None:
        return lambda j: lambda i: "%s row %d, column %d" % (what, i, j)
    return lambda j: lambda i: "%s row %r, column %r" % (what, index[i], names[j])


def _check_counts(nobs, nvar):
    if nobs > INT32_MAX or nvar > INT32_MAX:
        raise ValueError(
            "data has %d observations and %d variables; each count must be at most %d" % (nobs, nvar, INT32_MAX)
        )


def _measure(metric, types, weights, mixed_by_dtype):
    """(mode, metric selector) of a call's arguments."""
    if metric is not None and types is not None:
        raise ValueError("metric applies to metric mode only, not with types")
    if types is not None or (metric is None and mixed_by_dtype):
        # The routine reads no metric in mixed mode.
        return MIXED_MODE, 0
    if weights is not None:
        raise ValueError("weights apply to mixed mode only: give types as well")
    if metric is not None and metric not in METRICS:
        raise ValueError("unknown metric %r (euclidean or manhattan)" % (metric,))
    return METRIC_MODE, METRICS[metric or "euclidean"]


def convert(X, metric=None, types=None, weights=None, check_weights=True, na_values=None, own=False):
    """The Converted of data X with the arguments of a call. With `own`, the
    matrix is column-major and the caller's own only where X is a
    Fortran-ordered float64 array; otherwise it may be the caller's numbers
    in any layout, or a view of a frame's."""
    missing = missing_text(na_values)
    is_frame = frames.is_frame(X)
    if is_frame:
        names, index, numeric, objects = list(X.columns), X.index, None, None
        nobs, series = X.shape[0], frames.columns(X)
        numbers_only = all(frames.is_numbers(column.dtype) for column in series)
    else:
        numeric, objects = _array_columns(X)
        nobs, nvar = (numeric if numeric is not None else objects).shape
        names, index, numbers_only = range(nvar), None, True
    _check_counts(nobs, len(names))
    mode, selector = _measure(metric, types, weights, not numbers_only)
    cell = _cell_namer("data", names, index)

    if is_frame and numbers_only:
        numeric = frames.numbers_matrix(X, series, lambda at: cell(at[1])(at[0]))
    if numeric is None:
        if is_frame:
            forms, inferring = [], []
            for form, infer in map(frames.form, series):
                forms.append(form)
                inferring.append(infer)
        else:
            forms = [Objects(objects[:, j]) for j in range(len(names))]
    if mode == METRIC_MODE:
        kinds = [None] * len(names)
    else:
        # The kinds of a frame's dtypes, where types leave them to the frame.
        inferred = None
        if is_frame and (types is None or by_name.is_by_name(types)):
            inferred = [infer() for infer in inferring] if numeric is None else [PLAIN_QUANTITATIVE] * len(names)
        kinds = inferred if types is None else column_types(types, names, inferred)

    if numeric is not None:
        # Numbers stay where they are, in any layout, for one call: the loops
        # copy the rows they need, a piece at a time, which is cheaper than
        # one copy of the whole matrix in column order. A table of its own
        # is column-major.
        if is_frame:
            matrix = np.array(numeric, order="F") if own else numeric
        else:
            matrix = exact_doubles(numeric, lambda at: cell(at[1])(at[0]), order="F" if own else "K")
        columns = tuple(Column(name, kind, None, is_nominal(kind)) for name, kind in zip(names, kinds))
    else:
        matrix = np.empty((nobs, len(names)), dtype=np.float64, order="F")
        columns = []
        for j, (form, kind) in enumerate(zip(forms, kinds)):
            levels, holds_numbers = read(form, kind, cell(j), missing, matrix[:, j])
            columns.append(Column(names[j], kind, levels, holds_numbers))
        columns = tuple(columns)

    if mode == METRIC_MODE:
        arguments = Arguments(mode, selector, None, None)
    else:
        codes = np.array([code for code, _ in kinds], dtype=np.int32)
        arguments = Arguments(mode, selector, codes, column_weights(weights, names, check_weights))
        warn_about_binary_values(matrix, codes, names)
    return Converted(matrix, arguments, columns, names, index, missing, is_frame)


def convert_rows(rows, table, own=True):
    """New rows read as the rows of `table` (a Converted) were: its columns
    (by name between DataFrames, else by position), kinds, text levels and
    texts read as missing; a text level the table does not have becomes a
    code of its own. A column-major float64 matrix; without `own`, rows of
    plain numbers for a table without text levels may be the caller's
    numbers in any layout, or a view of a frame's, as in `convert`."""
    names, columns = table.names, table.columns
    in_place = not own and all(column.levels is None for column in columns)
    numeric = None
    if frames.is_frame(rows):
        index = rows.index
        cell = _cell_namer("rows", names, index)
        series = _matching_columns(rows, names) if table.from_frame else _positional_columns(rows, len(names))
        # The frame's block of numbers, where its columns are the table's in order.
        if in_place and (not table.from_frame or list(rows.columns) == list(names)):
            numeric = frames.numbers_matrix(rows, series, lambda at: cell(at[1])(at[0]))
        forms = None if numeric is not None else [frames.form(s)[0] for s in series]
        nobs = rows.shape[0]
    else:
        index = None
        cell = _cell_namer("rows", names, index)
        numeric, objects = _array_columns(rows)
        given = numeric if numeric is not None else objects
        if given.shape[1] != len(names):
            raise ValueError("rows have %d columns but the table has %d" % (given.shape[1], len(names)))
        if numeric is None:
            forms = [Objects(objects[:, j]) for j in range(len(names))]
        elif not in_place:
            forms, numeric = [Numbers(numeric[:, j]) for j in range(len(names))], None
        nobs = given.shape[0]
    _check_counts(nobs, len(names))
    if numeric is not None:
        matrix = exact_doubles(numeric, lambda at: cell(at[1])(at[0]))
    else:
        matrix = np.empty((nobs, len(names)), dtype=np.float64, order="F")
        for j, (form, column) in enumerate(zip(forms, columns)):
            read(form, column.kind, cell(j), table.missing, matrix[:, j], column)
    if table.arguments.codes is not None:
        warn_about_binary_values(matrix, table.arguments.codes, names)
    return matrix


def _positional_columns(rows, nvar):
    if rows.shape[1] != nvar:
        raise ValueError("rows have %d columns but the table has %d" % (rows.shape[1], nvar))
    return frames.columns(rows)


def _matching_columns(rows, names):
    """The columns of frame `rows` in the order of the table's `names`."""
    given = list(rows.columns)
    if given == names:
        return frames.columns(rows)
    if len(set(names)) < len(names):
        raise ValueError("the table has a column name more than once, so the rows' columns cannot be matched by "
                         "name; give them in the table's order")
    if len(set(given)) < len(given):
        seen = set()
        repeated = next(name for name in given if name in seen or seen.add(name))
        raise ValueError("rows have column %r more than once" % (repeated,))
    given_names, table_names = set(given), set(names)
    absent = [name for name in names if name not in given_names]
    if absent:
        raise KeyError("rows have no column %r, which the table has" % (absent[0],))
    extra = [name for name in given if name not in table_names]
    if extra:
        raise ValueError("rows have column %r, which the table does not have" % (extra[0],))
    given_columns = dict(rows.items())
    return [given_columns[name] for name in names]
