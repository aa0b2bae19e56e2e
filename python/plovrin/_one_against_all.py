"""One row against all the others: `dissimilarity`, and `against` for rows
that arrive in pieces.

The reference row goes first in every matrix handed to the library. A
column-major matrix whose first row is the reference goes to one call as it
is. Otherwise, or split over threads, the other rows are cut into pieces
here, and the loops (_loops) copy each piece, with the reference row in
front, into a buffer of the thread's own and pass it to one call; every
result depends only on the reference row and its own row, so no bit changes.
"""

import numpy as np

from . import _loops
from ._call import DOUBLE, Caller
from ._input import frames
from ._input.arguments import reference_position, thread_count
from ._input.exact import exact_doubles
from ._input.table import as_array, prepare
from ._library import resolve_library

# Rows of a piece times variables: 2 MiB of doubles, a copy the routine
# reads back from the cache. On a column-major matrix shorter pieces cut
# each column's run of reads short, and in the Python loops each call takes
# the interpreter lock again when it returns.
PIECE_ELEMENTS = 1 << 18
# The native loops on a matrix whose columns are not contiguous: 128 KiB,
# so that the copy, a transposition, stays in the core's nearest caches.
ACROSS_PIECE_ELEMENTS = 1 << 14


def _piece_rows(matrix, threads, native):
    """Rows per piece: enough pieces for every thread, none over its size."""
    nobs, nvar = matrix.shape
    across = native and matrix.strides[0] != DOUBLE
    elements = ACROSS_PIECE_ELEMENTS if across else PIECE_ELEMENTS
    return max(1, min(elements // max(nvar, 1), -(-(nobs - 1) // threads)))


def against_reference(table, r, threads=1, library=None):
    """Results for every row but row `r`, in row order, with row r as the reference."""
    matrix = table.matrix
    nobs = matrix.shape[0]
    out = np.empty(max(nobs - 1, 0), dtype=np.float64)
    if nobs <= 1:
        return out
    if threads == 1 and r == 0 and matrix.flags.f_contiguous:
        # The caller's own column-major matrix, without a copy.
        Caller(table, library)(matrix.ctypes.data, nobs, out.ctypes.data)
        return out
    loops = _loops.find(library, matrix)
    loops.against(table, library, r, _piece_rows(matrix, threads, loops.native), threads, out)
    return out


def _labelled(table, values, r):
    return values if table.index is None else frames.series(values, table.index.delete(r))


def dissimilarity(
    X, metric=None, *, types=None, weights=None, reference=None, threads=1, check_weights=True, na_values=None,
    library=None,
):
    """The dissimilarity of every row of X but the reference row to the reference row.

    Parameters
    ----------
    X : array_like or pandas.DataFrame
        Two dimensions, rows the observations and columns the variables:
        numbers of any real dtype (converted to doubles exactly, or
        refused), text in nominal and binary columns, None, NaN or a masked
        cell for a missing value. A Fortran-ordered float64 array is read
        where it is, without a copy.
    metric : {"euclidean", "manhattan"}, optional
        Metric mode, the mode without `types`: the Euclidean distance
        unless "manhattan" is named. A DataFrame is in mixed mode unless a
        metric is named.
    types : sequence or dict, optional
        Mixed mode: one type per column, as a sequence, or as a dict by
        column (name, or position for an array) whose other columns are
        quantitative (for a DataFrame: keep the types of their dtypes). A
        type is a name of `TYPE_CODES` ("asym", "sym", "nominal",
        "quant"), an integer type code, or a binary type with the text of
        its two values named, such as ("sym", {"f": 1, "m": 0}).
    weights : sequence or dict, optional
        Mixed mode: one weight per column, as any iterable, or as a dict by
        column whose other columns weigh 1. Default: every weight 1.
    reference : int or label, optional
        The reference row: its position, or its index label for a
        DataFrame. Default: the first row.
    threads : int, default 1
        Threads to share the rows among; the bits do not depend on them.
    check_weights : bool, default True
        Refuse negative, NaN and infinite weights, which can make a result
        equal the undefined marker -1 or NaN. False passes every weight to
        the library unchanged.
    na_values : sequence of str, optional
        Texts read as missing values, after trimming, such as `NA_VALUES`;
        None and NaN always are.
    library : Library, str or os.PathLike, optional
        The library to call, or its file. Default: `default_library()`.

    Returns
    -------
    numpy.ndarray or pandas.Series
        float64, one value per other row in row order, the undefined marker
        -1.0 where no dissimilarity can be formed. For a DataFrame, a
        Series indexed by the other rows' labels.

    Raises
    ------
    TypeError, ValueError, KeyError
        Unusable data or arguments, before any call; the message names the
        argument, the column or the cell.
    OSError
        The library cannot be found or loaded.

    Warns
    -----
    BinaryValueWarning
        A binary column holds values that are neither 0 nor 1.

    See Also
    --------
    nearest : the rows with the smallest of these values.
    pairwise : every pair of rows.
    against : the same values for a table that comes in pieces.

    Examples
    --------
    >>> import plovrin
    >>> X = [[0, 0], [3, 4], [1, 1]]
    >>> plovrin.dissimilarity(X).tolist()
    [5.0, 1.4142135623730951]
    >>> plovrin.dissimilarity(X, "manhattan", reference=2).tolist()
    [2.0, 5.0]
    >>> patients = [[0, 0, 7, 1.5], [0, 1, 7, 4.0]]
    >>> types = ["asym", "sym", "nominal", "quant"]
    >>> plovrin.dissimilarity(patients, types=types, weights=[1, 1, 2, 0.5]).tolist()
    [0.6428571428571429]
    """
    table = prepare(X, metric, types, weights, check_weights, na_values)
    r = reference_position(table.index, table.matrix.shape[0], reference)
    values = against_reference(table, r, thread_count(threads), resolve_library(library))
    return _labelled(table, values, r)


def reference_row(X, reference=None):
    """The reference row of X by itself, as `against` takes it.

    Parameters
    ----------
    X : array_like or pandas.DataFrame
        The whole table, as `dissimilarity` takes it.
    reference : int or label, optional
        As in `dissimilarity`: a position, or a DataFrame's index label.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        A one-row array, or a one-row DataFrame with the frame's dtypes.

    Raises
    ------
    TypeError, ValueError, KeyError
        X is not a 2-D table, or `reference` names no one row of it.

    Examples
    --------
    >>> import plovrin
    >>> plovrin.reference_row([[0, 0], [3, 4], [1, 1]], 1).tolist()
    [[3, 4]]
    """
    if frames.is_frame(X):
        return X.iloc[[reference_position(X.index, X.shape[0], reference)]]
    rows = as_array(X)
    r = reference_position(None, rows.shape[0], reference)
    return rows[r : r + 1]


def against(
    reference, rows, metric=None, *, types=None, weights=None, threads=1, check_weights=True, na_values=None,
    library=None,
):
    """The dissimilarity of each of `rows` to the row `reference`: the results
    for one piece of a table whose reference row is shipped to every piece.

    Every one of `rows` gets a result, in order, bit for bit the one that
    `dissimilarity` gives that row of the whole table; the reference row
    gets one too where it is among them.

    Parameters
    ----------
    reference : array_like or pandas.DataFrame
        One row, as `reference_row` gives it: a one-row DataFrame when
        `rows` is a DataFrame.
    rows : array_like or pandas.DataFrame
        The piece, with the columns of the table.
    metric, types, weights, threads, check_weights, na_values, library
        As in `dissimilarity`.

    Returns
    -------
    numpy.ndarray or pandas.Series
        float64, one value per row of `rows`; for a DataFrame, a Series
        indexed by the rows' labels.

    Raises
    ------
    TypeError, ValueError, KeyError
        As in `dissimilarity`, and for a reference that is not one row.

    Examples
    --------
    >>> import numpy as np, plovrin
    >>> X = np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]])
    >>> reference = plovrin.reference_row(X)
    >>> [plovrin.against(reference, X[a : a + 2]).tolist() for a in (0, 2)]
    [[0.0, 5.0], [1.4142135623730951, 10.0]]
    """
    if frames.is_frame(rows):
        if not frames.is_frame(reference) or reference.shape[0] != 1:
            raise ValueError("with rows in a DataFrame, the reference is a one-row DataFrame")
        whole = frames.concat(reference, rows)
    else:
        parts = [as_array(reference), as_array(rows)]
        if parts[0].shape[0] != 1:
            raise ValueError("the reference must be one row, not %d" % parts[0].shape[0])
        for k, (part, name) in enumerate(zip(parts, ("reference", "rows"))):
            if part.dtype != object:
                parts[k] = exact_doubles(part, lambda at, name=name: "%s row %d, column %d" % (name, at[0], at[1]))
        if object in (parts[0].dtype, parts[1].dtype):
            parts = [part.astype(object) for part in parts]
        whole = np.concatenate(parts)
    table = prepare(whole, metric, types, weights, check_weights, na_values)
    values = against_reference(table, 0, thread_count(threads), resolve_library(library))
    return values if table.index is None else frames.series(values, rows.index)
