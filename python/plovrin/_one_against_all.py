"""One row of a table against all the others, for `dissimilarity`.

The loops (_loops) make the copies and the calls: the reference row in front
of each piece of the other rows, or, for a column-major matrix whose first
row is the reference, one call on the matrix as it is. Every result depends
only on the reference row and its own row, so no bit depends on the pieces
or the threads.
"""

import numpy as np

from . import _loops


def against_reference(table, r, threads=1, library=None):
    """Results for every row but row `r`, in row order, with row r as the reference."""
    nobs = table.matrix.shape[0]
    out = np.empty(max(nobs - 1, 0), dtype=np.float64)
    if nobs > 1:
        _loops.Call(table, library, threads).against_row(_loops.table_view(table), r, out)
    return out
