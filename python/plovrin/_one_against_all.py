"""One row of a table against all the others, for `dissimilarity` and
`nearest`.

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
