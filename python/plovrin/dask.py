"""plovrin on Dask: one observation against every row of a Dask array chunked
by rows or of a Dask DataFrame, and the nearest rows, computed where the data
lives::

    import dask.array as da, plovrin.dask
    X = da.from_array(big, chunks=(100_000, -1))
    d = plovrin.dask.dissimilarity(X, "manhattan")     # a lazy dask array
    best = plovrin.dask.nearest(X, 10)                 # computed at once

Both take the arguments of `plovrin.dissimilarity` (a DataFrame is in mixed
mode unless a metric is named, with types from its dtypes) and `reference`:
the row the others are measured against (default the first; a position for
an array, an index label for a DataFrame). The reference row is read when the
function is called and enters the graph once, as one piece of data that
every task depends on. Each task puts it in front of its own rows and makes
one library call on the worker. A row's dissimilarity depends on that row and
the reference only, so every value has the bits of one call on the whole
matrix, however the rows are chunked and wherever the tasks run. Text levels
are numbered by each task in its own order, which keeps equal levels equal
and so changes no result. Warnings about binary values come from the workers.
"""

import functools
import warnings
from typing import NamedTuple

import dask
import dask.array as da
import numpy as np

import plovrin

from ._input.arguments import row_count
from ._nearest import Nearest, merge_nearest, nearest_of

__all__ = ["dissimilarity", "nearest", "Nearest"]


def dissimilarity(data, metric=None, *, reference=None, **options):
    """The dissimilarity of every row but the reference to the reference,
    each block of rows computed where it lives.

    Nothing is computed at the call but the reference row.

    Parameters
    ----------
    data : dask.array.Array or dask.dataframe.DataFrame
        A 2-D dask array chunked by rows (chunks across the columns are
        joined), or a dask DataFrame.
    metric : {"euclidean", "manhattan"}, optional
        As in `plovrin.dissimilarity`.
    reference : int or label, optional
        The reference row: a position for an array, an index label for a
        DataFrame. Default: the first row.
    **options
        The other arguments of `plovrin.dissimilarity` (types, weights,
        threads, check_weights, na_values, library).

    Returns
    -------
    dask.array.Array or dask.dataframe.Series
        float64, lazy: one value per row but the reference, in row order;
        for a DataFrame, a Series indexed by the frame's index.

    Raises
    ------
    TypeError, ValueError, KeyError
        At the call, before any task: data of another kind, chunk sizes
        not known, a reference that names no one row, or arguments that
        `plovrin.dissimilarity` refuses.

    Examples
    --------
    >>> import dask.array as da, numpy as np, plovrin.dask
    >>> X = da.from_array(np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]]), chunks=(2, 2))
    >>> plovrin.dask.dissimilarity(X, "manhattan", reference=1).compute().tolist()
    [7.0, 5.0, 7.0]
    """
    plan = _plan(data, reference, metric, options)
    compute = functools.partial(_block_dissimilarity, metric=metric, options=_portable(options))
    parts = [dask.delayed(compute)(block, plan.reference, skip) for block, skip in zip(plan.blocks, plan.skips)]
    if plan.frame is None:
        pieces = [da.from_delayed(p, shape=(n,), dtype=np.float64) for p, n in zip(parts, plan.lengths)]
        return da.concatenate(pieces) if pieces else da.empty((0,), dtype=np.float64)
    import dask.dataframe as dd
    import pandas as pd

    meta = pd.Series([], dtype=np.float64, index=plan.frame._meta.index)
    return dd.from_delayed(parts, meta=meta, verify_meta=False)


def nearest(data, k, metric=None, *, reference=None, **options):
    """The k rows nearest to the reference row, computed at once.

    Each block ranks its own rows on its worker and sends its k best; one
    task merges them, so the result is the one `plovrin.nearest` gives for
    the whole table.

    Parameters
    ----------
    data, metric, reference, **options
        As in `dissimilarity` above.
    k : int
        How many rows, at least 1.

    Returns
    -------
    plovrin.Nearest
        `rows` (positions, or index labels for a DataFrame), their
        `dissimilarity` ascending with ties in row order, and the counts
        `undefined` and `nan` of the rows left out.

    Raises
    ------
    TypeError, ValueError, KeyError
        As `dissimilarity` above, and for a `k` that is not an integer of
        at least 1.

    Examples
    --------
    >>> import dask.array as da, numpy as np, plovrin.dask
    >>> X = da.from_array(np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]]), chunks=(2, 2))
    >>> plovrin.dask.nearest(X, 2).rows.tolist()
    [2, 1]
    """
    k = row_count(k)
    plan = _plan(data, reference, metric, options)
    rank = functools.partial(_block_candidates, k=k, metric=metric, options=_portable(options))
    parts = [dask.delayed(rank)(block, plan.reference, skip, offset)
             for block, skip, offset in zip(plan.blocks, plan.skips, plan.offsets)]
    return dask.delayed(merge_nearest)(parts, k).compute()


class _Plan(NamedTuple):
    blocks: list  # delayed numpy blocks or pandas partitions, in row order
    skips: list  # per block, the local position of the reference row, or None
    reference: object  # the reference row as one delayed piece of the graph
    lengths: list  # per block, the number of results (nan where unknown)
    offsets: list  # per block, the position of its first row in the data (arrays only)
    frame: object  # the dask DataFrame, or None for an array


def _plan(data, reference, metric, options):
    if isinstance(data, da.Array):
        plan = _array_plan(data, reference)
    elif _is_dask_frame(data):
        plan = _frame_plan(data, reference)
    else:
        raise TypeError("data must be a dask array or a dask DataFrame, not %s" % type(data).__name__)
    row = plan.reference
    # The arguments are checked here, on the reference row alone (a call with
    # one observation computes nothing), rather than in every task later. What
    # the row's values alone would warn about says nothing of the table.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plovrin.BinaryValueWarning)
        plovrin.dissimilarity(row, metric, **options)
    return plan._replace(reference=dask.delayed(row, pure=True))


def _is_dask_frame(data):
    try:
        import dask.dataframe as dd
    except ImportError:
        return False
    return isinstance(data, dd.DataFrame)


def _array_plan(data, reference):
    if data.ndim != 2:
        raise ValueError("data must be 2-D (observations by variables), not %d-D" % data.ndim)
    if any(np.isnan(c) for c in data.chunks[0]):
        raise ValueError("the rows' chunk sizes are unknown: call compute_chunk_sizes() on the array first")
    data = data.rechunk({1: -1})
    sizes = data.chunks[0]
    nobs = sum(sizes)
    if reference is None:
        reference = 0
    if isinstance(reference, (bool, np.bool_)) or not isinstance(reference, (int, np.integer)):
        raise TypeError("reference must be a row position, not %r" % (reference,))
    if not 0 <= reference < nobs:
        raise ValueError("reference %d is not a row of data with %d rows" % (reference, nobs))
    starts = np.cumsum((0,) + sizes[:-1])
    skips = [int(reference - s) if s <= reference < s + n else None for s, n in zip(starts, sizes)]
    row = data[reference : reference + 1].compute()
    blocks = list(data.to_delayed().ravel())
    lengths = [n - (skip is not None) for n, skip in zip(sizes, skips)]
    return _Plan(blocks, skips, row, lengths, [int(s) for s in starts], None)


def _frame_plan(frame, reference):
    blocks = list(frame.to_delayed())
    if reference is None:
        # The first row of the first partition that has one: usually one read.
        for number, block in enumerate(blocks):
            row = block[:1].compute()
            if len(row):
                break
        else:
            raise ValueError("the DataFrame has no rows")
        where = (number, 0)
    else:
        # One pass over the partitions finds the labelled row.
        found = dask.compute(*[dask.delayed(_labelled)(block, reference) for block in blocks])
        hits = [(number, position) for number, positions in enumerate(found) for position in positions[0]]
        if len(hits) != 1:
            raise ValueError(
                "reference %r labels %d rows of the DataFrame; it must label exactly one" % (reference, len(hits))
            )
        where = hits[0]
        row = found[where[0]][1]
    skips = [where[1] if number == where[0] else None for number in range(len(blocks))]
    return _Plan(blocks, skips, row, [np.nan] * len(blocks), [0] * len(blocks), frame)


def _labelled(block, label):
    positions = np.flatnonzero(block.index == label)
    return positions, block.iloc[positions]


def _portable(options):
    # A loaded library does not travel to another process; its path does.
    library = options.get("library")
    if isinstance(library, plovrin.Library):
        return dict(options, library=library.path)
    return options


_COPY_ROWS = 4096


def _with_reference(block, reference_row, skip):
    """The block's rows but the reference, with the reference row in front,
    and the positions in the block of the rows kept."""
    keep = np.arange(len(block))
    if skip is not None:
        keep = np.delete(keep, skip)
    if hasattr(block, "iloc"):
        import pandas as pd

        return pd.concat([reference_row, block.iloc[keep]]), keep
    if np.ma.isMaskedArray(block) or np.ma.isMaskedArray(reference_row):
        return np.ma.concatenate([reference_row, block[keep]]), keep
    # Column-major from the start, as the library reads it: one copy only.
    matrix = np.empty((len(keep) + 1, block.shape[1]), np.result_type(reference_row, block), order="F")
    matrix[0] = reference_row[0]
    at = 1
    for rows in (block,) if skip is None else (block[:skip], block[skip + 1 :]):
        # A few thousand rows at a time, the change of layout stays in the
        # cache: twice as fast as one copy of the whole block.
        for start in range(0, len(rows), _COPY_ROWS):
            part = rows[start : start + _COPY_ROWS]
            matrix[at : at + len(part)] = part
            at += len(part)
    return matrix, keep


def _block_dissimilarity(block, reference_row, skip, metric, options, keep_positions=False):
    matrix, keep = _with_reference(block, reference_row, skip)
    values = np.asarray(plovrin.dissimilarity(matrix, metric, **options), dtype=np.float64)
    if keep_positions:
        return values, keep
    if hasattr(block, "iloc"):
        import pandas as pd

        return pd.Series(values, index=block.index[keep])
    return values


def _block_candidates(block, reference_row, skip, offset, k, metric, options):
    """The block's k best as a Nearest, its rows numbered in the whole data."""
    values, keep = _block_dissimilarity(block, reference_row, skip, metric, options, keep_positions=True)
    rows = block.index[keep] if hasattr(block, "iloc") else keep + offset
    return nearest_of(values, k, rows)
