"""The rows of a table nearest to its reference row, and the rule that
picks them.

The k smallest dissimilarities, ascending, ties in row order. The undefined
marker -1.0 and NaN are never nearest; the result counts how many were left
out. The loops choose them while they walk the results (no vector of all
results is made); the same rule merges the k best of pieces of a table,
taken in row order, into the k best of the whole (`merge_nearest` and
`merge_nearest_to`, for tables on a cluster).
"""

from typing import Any, NamedTuple

import numpy as np

from . import _loops
from ._codes import UNDEFINED
from ._input import frames
from ._input.arguments import row_count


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


def merge_nearest_to(parts, k, rows, labelled):
    """The NearestTo k of a table of `rows` rows from the NearestTo of its
    pieces, in row order, their positions numbered in the whole table (and
    with `labelled` their rows the table's labels): for each query the k
    smallest of the pieces' candidates, ties in row order, as
    `merge_nearest` chooses them. Each piece's candidates are ascending with
    ties in row order, so a stable sort of them all, taken in row order,
    gives that order; the padding past a piece's count, NaN, sorts last."""
    positions = np.hstack([part.positions for part in parts])
    values = np.hstack([part.dissimilarity for part in parts])
    order = np.argsort(values, axis=1, kind="stable")[:, : min(k, rows)]
    count = np.minimum(sum(part.count for part in parts), order.shape[1])
    labels = None
    if labelled:
        labels = np.take_along_axis(np.hstack([part.rows for part in parts]), order, axis=1)
    return NearestTo(np.take_along_axis(positions, order, axis=1), np.take_along_axis(values, order, axis=1), count,
                     sum(part.undefined for part in parts), sum(part.nan for part in parts), labels=labels)


def _concatenate(rows):
    if hasattr(rows[0], "append") and not isinstance(rows[0], np.ndarray):
        return rows[0].append(list(rows[1:]))  # pandas Index
    return np.concatenate(rows)


def chosen(selection, q=0):
    """The Nearest of query q of a fed `_loops.Selection`, as positions."""
    rows, values, counts, undefined, nan = selection.results()
    count = int(counts[q])
    return Nearest(rows[q, :count], values[q, :count], int(undefined[q]), int(nan[q]))


def nearest_rows(table, r, k, threads, library):
    """The Nearest k rows of the table to row `r`, as positions in the table."""
    selection = _loops.Selection(library, 1, k)
    if table.matrix.shape[0]:
        _loops.Call(table, library, threads).nearest_row(selection, _loops.table_view(table), r)
    return chosen(selection)


def labels_at(positions, index):
    """The labels of `index` at `positions` (objects), None where a position
    is -1 (past a query's count)."""
    labels = np.full(positions.shape, None, dtype=object)
    present = positions >= 0
    labels[present] = index.to_numpy(dtype=object)[positions[present]]
    return labels


class NearestTo:
    """The table rows nearest to each query row, as `nearest_to` gives them.

    Query q's nearest rows are row q of each matrix, nearest first: the k
    smallest dissimilarities to that query, ascending, ties in table order.
    Results that are the undefined marker -1 or NaN are never nearest; they
    are counted per query instead. A query with fewer rows to choose from
    has `count[q]` of them; the rest of its row is padding.

    Attributes
    ----------
    rows : numpy.ndarray
        queries x k: positions in the table (int64, -1 past the count), or
        for a DataFrame's table its index labels (objects, None past the
        count).
    positions : numpy.ndarray
        queries x k, int64: positions in the table, -1 past the count.
    dissimilarity : numpy.ndarray
        queries x k, float64: the dissimilarities, NaN past the count.
    count : numpy.ndarray
        int64, per query: how many rows it has.
    undefined, nan : numpy.ndarray
        int64, per query: results left out for holding the undefined
        marker -1, and for being NaN.
    left_out : numpy.ndarray
        undefined + nan.

    `len()` is the number of queries, and `best[q]` the `Nearest` of query
    q, as `nearest` gives it for one reference row.

    Examples
    --------
    >>> import plovrin
    >>> best = plovrin.nearest_to([[0], [5], [1], [2]], [[1.8], [9]], 2)
    >>> best.rows.tolist(), best.dissimilarity.tolist()
    ([[3, 2], [1, 3]], [[0.19999999999999996, 0.8], [4.0, 7.0]])
    >>> best[1].rows.tolist()
    [1, 3]
    """

    def __init__(self, positions, dissimilarity, count, undefined, nan, index=None, labels=None):
        """`index`: the table's labels, or `labels`: the rows' own (objects,
        None past the count), for a DataFrame's table."""
        self.positions, self.dissimilarity = positions, dissimilarity
        self.count, self.undefined, self.nan = count, undefined, nan
        self._index = index
        if index is not None:
            labels = labels_at(positions, index)
        self.rows = positions if labels is None else labels

    @property
    def left_out(self):
        return self.undefined + self.nan

    def __len__(self):
        return self.positions.shape[0]

    def __getitem__(self, q):
        q = range(len(self))[q]  # negative positions count from the end; out of range raises
        count = int(self.count[q])
        positions = self.positions[q, :count]
        if self._index is not None:
            rows = self._index[positions]
        elif self.rows is not self.positions:
            rows = frames.index(self.rows[q, :count])
        else:
            rows = positions
        return Nearest(rows, self.dissimilarity[q, :count], int(self.undefined[q]), int(self.nan[q]))

    def __iter__(self):
        return (self[q] for q in range(len(self)))

    def __repr__(self):
        return "plovrin.NearestTo(%d queries, k = %d)" % (len(self), self.positions.shape[1])
