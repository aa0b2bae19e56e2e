"""One row against all the others: `dissimilarity`, and `against` for rows
that arrive in pieces.

The reference row goes first in every matrix handed to the library. A
column-major matrix whose first row is the reference goes to one call as it
is. Otherwise, or split over threads, each piece of the other rows is copied,
with the reference row in front, into a buffer of the thread's own and passed
to one call; every result depends only on the reference row and its own row,
so no bit changes. The native loops (row_loops) make the copies and calls
where they can, the Python loops here otherwise.
"""

import ctypes

import numpy as np

from . import frames, row_loops, workers
from .arguments import reference_position, thread_count
from .call import Caller
from .exact import exact_doubles
from .library import resolve_library
from .table import as_array, prepare

# Rows of a piece times variables: 2 MiB of doubles, a copy the routine
# reads back from the cache. On a column-major matrix shorter pieces cut
# each column's run of reads short, and in the Python loops each call takes
# the interpreter lock again when it returns.
PIECE_ELEMENTS = 1 << 18
# The native loops on a matrix whose columns are not contiguous: 128 KiB,
# so that the copy, a transposition, stays in the core's nearest caches.
ACROSS_PIECE_ELEMENTS = 1 << 14


def _pieces(others, rows, parts):
    """[first, end) ranges of `others` result slots: at least `parts` of
    them where there are enough slots, of at most `rows` slots each."""
    per_piece = max(1, min(-(-others // parts), rows))
    return [(a, min(a + per_piece, others)) for a in range(0, others, per_piece)]


def against_reference(table, r, threads=1, library=None):
    """Results for every row but row `r`, in row order, with row r as the reference."""
    matrix = table.matrix
    nobs, nvar = matrix.shape
    out = np.empty(max(nobs - 1, 0), dtype=np.float64)
    if nobs <= 1:
        return out
    if threads == 1 and r == 0 and matrix.flags.f_contiguous:
        # The caller's own column-major matrix, without a copy.
        Caller(table, library)(matrix.ctypes.data, nobs, out.ctypes.data)
        return out
    loops = row_loops.find(library, matrix)
    if loops is None:
        _python_loops(table, r, threads, library, out)
        return out
    # Pieces taken in turn by the threads.
    elements = PIECE_ELEMENTS if matrix.strides[0] == 8 else ACROSS_PIECE_ELEMENTS
    piece = max(1, min(elements // max(nvar, 1), -(-(nobs - 1) // threads)))
    caller = Caller(table, library)
    arguments = loops.arguments(caller)
    counter = ctypes.c_int64(0)

    def make_worker():
        storage = workers.buffer((piece + 1) * nvar)
        return lambda _: loops.against(arguments, matrix, r, piece, counter, storage, out.ctypes.data)

    workers.run(range(threads), threads, make_worker)
    return out


def _python_loops(table, r, threads, library, out):
    matrix = table.matrix
    nobs, nvar = matrix.shape
    pieces = _pieces(nobs - 1, max(1, PIECE_ELEMENTS // max(nvar, 1)), threads)
    longest = max(b - a for a, b in pieces)

    def make_worker():
        caller = Caller(table, library)
        storage = np.empty((longest + 1) * nvar, dtype=np.float64)

        def work(piece):
            a, b = piece
            rows = b - a + 1
            buffer = storage[: rows * nvar].reshape((rows, nvar), order="F")
            buffer[0] = matrix[r]
            # Result slot k holds row k before the reference row, k + 1 after it.
            before = max(0, min(b, r) - a)
            buffer[1 : 1 + before] = matrix[a : a + before]
            buffer[1 + before :] = matrix[a + before + 1 : b + 1]
            caller(buffer.ctypes.data, rows, out[a:].ctypes.data)

        return work

    workers.run(pieces, min(threads, len(pieces)), make_worker)


def _labelled(table, values, r):
    return values if table.index is None else frames.series(values, table.index.delete(r))


def dissimilarity(
    X, metric=None, *, types=None, weights=None, reference=None, threads=1, check_weights=True, na_values=None,
    library=None,
):
    """Dissimilarity of every row of X but the reference row to the reference row.

    X: a 2-D array-like of numbers (text in nominal and binary columns), or a
    pandas DataFrame. Metric mode (no `types`): `metric` is "euclidean" (the
    default) or "manhattan". Mixed mode: `types` gives one type per column (a
    name from TYPE_CODES, an integer code, or ("sym"|"asym", {text: 0 or 1})),
    as a list or as a dict by column (the rest quantitative), and `weights`
    one weight per column (default 1), as a list or a dict; a DataFrame is in
    mixed mode unless `metric` is given, with types from its dtypes.
    `reference`: the reference row's position (default the first row), or
    its index label for a DataFrame. `threads`: threads to share the rows
    among. `check_weights`: refuse negative, NaN and infinite weights.
    `na_values`: texts read as missing values, e.g. NA_VALUES (None and NaN
    always are). `library`: a loaded Library or the path of one.

    Returns float64 values, one per other row in row order (a Series indexed
    by those rows' labels for a DataFrame), with -1.0 where none is formed.
    """
    table = prepare(X, metric, types, weights, check_weights, na_values)
    r = reference_position(table.index, table.matrix.shape[0], reference)
    values = against_reference(table, r, thread_count(threads), resolve_library(library))
    return _labelled(table, values, r)


def reference_row(X, reference=None):
    """The reference row of X by itself, as `against` takes it: a one-row
    array, or a one-row DataFrame with the frame's dtypes."""
    if frames.is_frame(X):
        return X.iloc[[reference_position(X.index, X.shape[0], reference)]]
    rows = as_array(X)
    r = reference_position(None, rows.shape[0], reference)
    return rows[r : r + 1]


def against(
    reference, rows, metric=None, *, types=None, weights=None, threads=1, check_weights=True, na_values=None,
    library=None,
):
    """Dissimilarity of each of `rows` to the row `reference`, with the same
    arguments as `dissimilarity`: the results for one piece of a table whose
    reference row (from `reference_row`) is shipped to every piece.

    `reference` is a one-row array-like (a one-row DataFrame when `rows` is a
    DataFrame). Every one of `rows` gets a result, in order, bit for bit the
    one that `dissimilarity` gives that row of the whole table.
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
