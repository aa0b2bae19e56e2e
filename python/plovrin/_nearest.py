"""The rows of a table nearest to its reference row, and the rule that
picks them.

The k smallest dissimilarities, ascending, ties in row order. The undefined
marker -1.0 and NaN are never nearest; the result counts how many were left
out. The rule is the same for one table and for pieces of one: the k best of
each piece, taken in row order, and the k best of those.
"""

from typing import Any, NamedTuple

import numpy as np

from ._codes import UNDEFINED
from ._input.arguments import row_count
from ._one_against_all import against_reference


class Nearest(NamedTuple):
    """The rows nearest to a reference row, as `nearest` gives them.

    Attributes
    ----------
    rows : numpy.ndarray or pandas.Index
        Their positions in the data (int64), or their index labels for a
        DataFrame, nearest first.
    dissimilarity : numpy.ndarray
        Their dissimilarities (float64), ascending, ties in row order.
    undefined : int
        Results left out for holding the undefined marker -1.
    nan : int
        Results left out for being NaN.
    left_out : int
        undefined + nan.

    Examples
    --------
    >>> import plovrin
    >>> best = plovrin.nearest([[0], [5], [1], [2]], 2)
    >>> best.rows.tolist(), best.dissimilarity.tolist(), best.left_out
    ([2, 3], [1.0, 2.0], 0)
    """

    rows: Any
    dissimilarity: np.ndarray
    undefined: int
    nan: int

    @property
    def left_out(self):
        return self.undefined + self.nan


def nearest_of(values, k, rows=None):
    """The Nearest k of dissimilarities `values` of rows `rows` (in row
    order; default their positions 0, 1, ...)."""
    k = row_count(k)
    values = np.asarray(values, dtype=np.float64)
    rows = np.arange(values.shape[0]) if rows is None else rows
    undefined = values == UNDEFINED
    nan = np.isnan(values)
    candidates = np.flatnonzero(~(undefined | nan))
    if k < candidates.shape[0]:
        # Only values up to the k-th smallest can be among the k; a stable
        # sort of those keeps ties in row order.
        kth = np.partition(values[candidates], k - 1)[k - 1]
        candidates = candidates[values[candidates] <= kth]
    chosen = candidates[np.argsort(values[candidates], kind="stable")[:k]]
    return Nearest(rows[chosen], values[chosen], int(undefined.sum()), int(nan.sum()))


def merge_nearest(parts, k):
    """The Nearest k of a table from the Nearest of its pieces, in row order."""
    parts = list(parts)
    if not parts:
        return nearest_of(np.empty(0), k)
    values = np.concatenate([part.dissimilarity for part in parts])
    rows = _concatenate([part.rows for part in parts])
    best = nearest_of(values, k, rows)
    return best._replace(undefined=sum(p.undefined for p in parts), nan=sum(p.nan for p in parts))


def _concatenate(rows):
    if hasattr(rows[0], "append") and not isinstance(rows[0], np.ndarray):
        return rows[0].append(list(rows[1:]))  # pandas Index
    return np.concatenate(rows)


def nearest_rows(table, r, k, threads, library):
    """The Nearest k rows of the table to row `r`, as positions in the table."""
    values = against_reference(table, r, threads, library)
    others = np.arange(table.matrix.shape[0])
    return nearest_of(values, k, np.delete(others, r) if others.shape[0] else others)
