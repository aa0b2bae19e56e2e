"""plovrin on Dask: one observation against every row of a Dask array chunked
by rows or of a Dask DataFrame, the nearest rows, and query rows held in
memory against such a table, computed where the data lives::

    import dask.array as da, plovrin.dask
    X = da.from_array(big, chunks=(100_000, -1))
    d = plovrin.dask.dissimilarity(X, "manhattan")     # a lazy dask array
    best = plovrin.dask.nearest(X, 10)                 # computed at once
    D = plovrin.dask.dissimilarity_to(X, new_rows)     # lazy, queries x rows
    each = plovrin.dask.nearest_to(X, new_rows, 5)     # computed at once

They take the arguments of the functions of `plovrin` of the same names (a
DataFrame of numbers is in metric mode, one with other columns in mixed
mode, with types from its dtypes). The measure is fixed once, at the call,
for the whole table: the columns' kinds (from the frame's dtypes; an object
column's from all its cells, as `plovrin` reads a whole frame), the weights,
and the text levels of the reference row or the queries, which travel to
every task as one piece of the graph. Each task reads its block the same
way (a text the reference row does not have is a level of its own, which
changes no result) and hands it to the loop library as it lies, a block of
numbers without a copy: every value has the bits of one call on the
reference row followed by the rows, however the rows are chunked and
wherever the tasks run. Results stay on the workers until they are asked
for. Warnings about binary values come from the workers.
"""

import bisect
import warnings
from typing import Any, NamedTuple

import dask
import dask.array as da
import numpy as np
from dask.highlevelgraph import HighLevelGraph

from . import _loops, _undefined
from ._input import by_name, frames
from ._input.arguments import reference_position, row_count, thread_count
from ._input.variable_types import column_types
from ._library import Library, load_library, resolve_library
from ._nearest import Nearest, NearestTo, chosen, labels_at, merge_nearest, merge_nearest_to
from ._table import Table
from ._warnings import BinaryValueWarning

__all__ = ["dissimilarity", "dissimilarity_to", "nearest", "nearest_to", "Nearest", "NearestTo"]

# The arguments that fix the measure (the table's), and those of each call.
_MEASURE = ("types", "weights", "check_weights", "na_values")


class _Run:
    """What every task's calls are given: plain values that travel. (A
    class, not a tuple: dask looks into the tuples of a task for keys.)"""

    def __init__(self, threads, undefined, library):
        self.threads = threads
        self.undefined = undefined  # "marker" or "nan"; None where no values are returned
        self.library = library  # None, a path, or a library object that pickles

    def __dask_tokenize__(self):
        return (self.threads, self.undefined, str(self.library))


def dissimilarity(data, metric=None, *, reference=None, **options):
    """The dissimilarity of every row but the reference to the reference,
    each block of rows computed where it lives.

    Nothing is computed at the call but the reference row (and, for a
    DataFrame with object columns that `types` leaves to their dtype, the
    kinds of those columns).

    Parameters
    ----------
    data : dask.array.Array or dask.dataframe.DataFrame
        A 2-D dask array chunked by rows (chunks across the columns are
        joined), or a dask DataFrame.
    metric : {"euclidean", "manhattan"}, optional
        As in `plovrin.dissimilarity`.
    reference : int or label, optional
        The reference row: a position for an array, an index label for a
        DataFrame. Default: the first row. With known divisions, the
        partition that holds a label is the only one read to find it.
    **options
        The other arguments of `plovrin.dissimilarity` (types, weights,
        threads, check_weights, na_values, undefined, library).

    Returns
    -------
    dask.array.Array or dask.dataframe.Series
        float64, lazy: one value per row but the reference, in row order;
        for a DataFrame, a Series named "dissimilarity" indexed by the
        frame's index.

    Raises
    ------
    TypeError, ValueError, KeyError, IndexError
        At the call, before any task, as `plovrin.dissimilarity` raises
        them: data of another kind, chunk sizes not known, a reference that
        names no one row, arguments that `plovrin.dissimilarity` refuses.

    Examples
    --------
    >>> import dask.array as da, numpy as np, plovrin.dask
    >>> X = da.from_array(np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]]), chunks=(2, 2))
    >>> plovrin.dask.dissimilarity(X, "manhattan", reference=1).compute().tolist()
    [7.0, 5.0, 7.0]
    """
    source = _source(data)
    measure, run = _options(options, returns_values=True)
    position = source.reference(reference)
    converter = source.converter(position.row, metric, measure, quiet=True)
    tasks = [(_against, converter, skip, run) for skip in position.skips]
    name = "plovrin-dissimilarity-" + dask.base.tokenize(data, converter, position.skips, run)
    if source.frame is None:
        chunks = tuple(n - (skip is not None) for n, skip in zip(source.lengths, position.skips))
        return source.array(name, tasks, converter, (chunks,))
    meta = frames.series(np.empty(0), source.frame._meta.index)
    return source.series(name, tasks, converter, meta)


def nearest(data, k, metric=None, *, reference=None, **options):
    """The k rows nearest to the reference row, computed at once.

    Each block picks its own k best on its worker (the loop library picks
    them while it walks the block's results) and sends them; one task
    merges them, so the result is the one `plovrin.nearest` gives for the
    whole table.

    Parameters
    ----------
    data, metric, reference, **options
        As in `dissimilarity` above (but `undefined`).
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
    TypeError, ValueError, KeyError, IndexError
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
    source = _source(data)
    measure, run = _options(options, returns_values=False)
    position = source.reference(reference)
    converter = source.converter(position.row, metric, measure, quiet=True)
    tasks = [(_nearest_candidates, converter, skip, offset, k, run)
             for skip, offset in zip(position.skips, source.starts)]
    name = "plovrin-nearest-" + dask.base.tokenize(data, converter, position.skips, k, run)
    best, rows = source.merged(name, tasks, converter, (_merge_nearest, k))
    _undefined.left_out(best.undefined, rows, converter.matrix)
    return best


def dissimilarity_to(data, queries, metric=None, **options):
    """The dissimilarity of every query row, held in memory, to every row of
    a table on the cluster, each block of rows computed where it lives.

    Parameters
    ----------
    data : dask.array.Array or dask.dataframe.DataFrame
        The table, as `dissimilarity` above takes it.
    queries : array_like or pandas.DataFrame
        Rows with the table's columns (for a DataFrame table, a DataFrame
        with its columns, matched by name), read by the table's kinds and
        weights; a text level only in the table or only in the queries is
        a level of its own.
    metric, **options
        As in `dissimilarity` above.

    Returns
    -------
    dask.array.Array
        float64, lazy, len(queries) x the table's rows (the layout of
        scipy's cdist), chunked like the table's rows: entry (q, i) is
        query q's dissimilarity to row i. For a DataFrame table the chunk
        sizes are those of its partitions, unknown until computed.

    Raises
    ------
    TypeError, ValueError, KeyError
        At the call, as `plovrin.dissimilarity_to` raises them.

    Examples
    --------
    >>> import dask.array as da, numpy as np, plovrin.dask
    >>> X = da.from_array(np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]]), chunks=(2, 2))
    >>> plovrin.dask.dissimilarity_to(X, [[0, 1], [3, 3]], "manhattan").compute().tolist()
    [[1.0, 6.0, 1.0, 13.0], [6.0, 1.0, 4.0, 8.0]]
    """
    source = _source(data)
    measure, run = _options(options, returns_values=True)
    converter = source.converter(source.queries(queries, metric, measure), metric, measure, quiet=False)
    tasks = [(_against_queries, converter, run) for _ in source.keys]
    name = "plovrin-dissimilarity-to-" + dask.base.tokenize(data, converter, run)
    return source.array(name, tasks, converter, ((len(converter),), source.lengths), matrix=True)


def nearest_to(data, queries, k, metric=None, **options):
    """The k rows of a table on the cluster nearest to each query row held in
    memory, computed at once.

    Each block picks every query's k best on its worker and sends them; one
    task merges them, so the result is the one `plovrin.nearest_to` gives
    for the whole table.

    Parameters
    ----------
    data, queries, metric, **options
        As in `dissimilarity_to` above (but `undefined`).
    k : int
        How many rows per query, at least 1.

    Returns
    -------
    plovrin.NearestTo
        As `plovrin.nearest_to` gives it: positions in the table (or index
        labels for a DataFrame), values, and per query the counts.

    Raises
    ------
    TypeError, ValueError, KeyError
        As `dissimilarity_to` above, and for a `k` that is not an integer
        of at least 1.

    Examples
    --------
    >>> import dask.array as da, numpy as np, plovrin.dask
    >>> X = da.from_array(np.array([[0.0, 0], [3, 4], [1, 1], [6, 8]]), chunks=(2, 2))
    >>> plovrin.dask.nearest_to(X, [[0, 1], [3, 3]], 2, "manhattan").rows.tolist()
    [[0, 2], [1, 2]]
    """
    k = row_count(k)
    source = _source(data)
    measure, run = _options(options, returns_values=False)
    converter = source.converter(source.queries(queries, metric, measure), metric, measure, quiet=False)
    tasks = [(_nearest_to_candidates, converter, offset, k, run) for offset in source.starts]
    name = "plovrin-nearest-to-" + dask.base.tokenize(data, converter, k, run)
    best, rows = source.merged(name, tasks, converter, (_merge_nearest_to, k, source.frame is not None))
    _undefined.left_out(int(best.undefined.sum()), len(converter) * rows, converter.matrix)
    return best


def _options(options, returns_values):
    """(the measure's arguments, the run) of a call's other arguments, checked."""
    options = dict(options)
    measure = {name: options.pop(name) for name in _MEASURE if name in options}
    threads = thread_count(options.pop("threads", 1))
    undefined = _undefined.choice(options.pop("undefined", "marker")) if returns_values else None
    library = options.pop("library", None)
    if options:
        raise TypeError("unexpected keyword argument %r" % next(iter(options)))
    resolve_library(library)
    # A loaded library does not travel to another process; its path does.
    return measure, _Run(threads, undefined, library.path if isinstance(library, Library) else library)


class _Reference(NamedTuple):
    row: Any  # the reference row: a 1-row array or DataFrame
    skips: list  # per block, the reference row's position in it, or None


def _source(data):
    if isinstance(data, da.Array):
        return _ArraySource(data)
    if _is_dask_frame(data):
        return _FrameSource(data)
    raise TypeError("data must be a dask array or a dask DataFrame, not %s" % type(data).__name__)


def _is_dask_frame(data):
    try:
        import dask.dataframe as dd
    except ImportError:
        return False
    return isinstance(data, dd.DataFrame)


class _Source:
    """A dask array or DataFrame as blocks of rows, and the graphs of tasks
    over them: one task per block, each given the block and the converter
    (the one Table that fixes the measure), which enters the graph once."""

    frame = None

    def _layer(self, name, tasks, converter, key):
        shared = dask.delayed(converter, pure=True)
        layer = {key(i): (task[0], block, shared.key, *task[2:]) for i, (block, task) in
                 enumerate(zip(self.keys, tasks))}
        return HighLevelGraph.from_collections(name, layer, dependencies=[self.data, shared])

    def array(self, name, tasks, converter, chunks, matrix=False):
        """A dask array of the tasks' results: one chunk per block, along the
        last axis of `chunks`."""
        key = (lambda i: (name, 0, i)) if matrix else (lambda i: (name, i))
        return da.Array(self._layer(name, tasks, converter, key), name, chunks, dtype=np.float64)

    def merged(self, name, tasks, converter, merge):
        """The tasks' results merged by one task, computed."""
        from dask.delayed import Delayed

        graph = self._layer(name, tasks, converter, lambda i: (name, i))
        final = "merged-" + name
        layer = {final: (merge[0], [(name, i) for i in range(len(tasks))], *merge[1:])}
        graph = HighLevelGraph.merge(graph, HighLevelGraph({final: layer}, {final: {name}}))
        return Delayed(final, graph).compute()


class _ArraySource(_Source):
    def __init__(self, data):
        if data.ndim != 2:
            raise ValueError("data must be 2-D (observations by variables), not %d-D" % data.ndim)
        if any(np.isnan(c) for c in data.chunks[0]):
            raise ValueError("the rows' chunk sizes are unknown: call compute_chunk_sizes() on the array first")
        self.data = data.rechunk({1: -1})
        self.lengths = self.data.chunks[0]
        self.starts = np.cumsum((0,) + self.lengths[:-1]).tolist()
        self.keys = [(self.data.name, i, 0) for i in range(len(self.lengths))]

    def rows(self):
        return sum(self.lengths)

    def reference(self, reference):
        r = reference_position(None, self.rows(), reference)
        skips = [r - s if s <= r < s + n else None for s, n in zip(self.starts, self.lengths)]
        return _Reference(self.data[r : r + 1].compute(), skips)

    def queries(self, queries, metric, measure):
        # Refused as plovrin refuses new rows of a table like this one.
        Table(np.empty((0, self.data.shape[1]), dtype=self.data.dtype), metric, **measure).convert(queries)
        return queries

    def converter(self, rows, metric, measure, quiet):
        with warnings.catch_warnings():
            if quiet:  # a row of the table: its block warns
                warnings.simplefilter("ignore", BinaryValueWarning)
            return Table(rows, metric, **measure)


class _FrameSource(_Source):
    def __init__(self, frame):
        self.data = self.frame = frame
        self.keys = [(frame._name, i) for i in range(frame.npartitions)]
        self.starts = [None] * frame.npartitions
        self.lengths = (np.nan,) * frame.npartitions
        self._kinds = None  # the types that fix the measure, once found

    def series(self, name, tasks, converter, meta):
        from dask.dataframe.core import new_dd_object

        graph = self._layer(name, tasks, converter, lambda i: (name, i))
        return new_dd_object(graph, name, meta, self.frame.divisions)

    def reference(self, reference):
        blocks = self.frame.to_delayed()
        if reference is None:
            # The first row of the first partition that has one: usually one read.
            for number, block in enumerate(blocks):
                row = block.head(1).compute()
                if len(row):
                    return _Reference(row, [0 if n == number else None for n in range(len(blocks))])
            return _Reference(self.frame._meta, [None] * len(blocks))  # no rows, no results
        # Refused here as by plovrin: a label of the wrong type or form.
        try:
            reference_position(self.frame._meta.index, 0, reference)
        except KeyError:
            pass
        numbers = range(len(blocks))
        divisions = self.frame.divisions
        if self.frame.known_divisions:
            try:
                inside = divisions[0] <= reference <= divisions[-1]
                numbers = [min(bisect.bisect_right(divisions, reference) - 1, len(blocks) - 1)] if inside else []
            except TypeError:
                pass  # not comparable with the index: every partition says
        found = dask.compute(*[dask.delayed(_labelled)(blocks[n], reference) for n in numbers])
        hits = [(n, p) for n, (positions, _) in zip(numbers, found) for p in positions]
        import pandas as pd

        # One owner of the rule: no label, or a label of several rows, is refused as plovrin refuses it.
        reference_position(pd.Index([reference] * len(hits)), len(hits), reference)
        number, position = hits[0]
        row = found[list(numbers).index(number)][1]
        return _Reference(row, [position if n == number else None for n in range(len(blocks))])

    def queries(self, queries, metric, measure):
        # Refused as plovrin refuses new rows of a table like this one; a
        # DataFrame's columns taken in the table's order.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", BinaryValueWarning)  # the converter warns
            self.converter(self.frame._meta, metric, measure, quiet=True).convert(queries)
        names = list(self.frame.columns)
        if not frames.is_frame(queries) or list(queries.columns) == names:
            return queries
        return queries[names]

    def converter(self, rows, metric, measure, quiet):
        if self._kinds is None:
            self._kinds = [_kinds(self.frame, metric, measure.get("types"))]
        with warnings.catch_warnings():
            if quiet:  # a row of the table: its partition warns
                warnings.simplefilter("ignore", BinaryValueWarning)
            return Table(rows, metric, **dict(measure, types=self._kinds[0]))


def _labelled(block, label):
    """The positions in the partition of the rows labelled `label`, and those rows."""
    try:
        found = block.index.get_loc(label)
    except KeyError:
        found = []
    positions = np.atleast_1d(np.arange(len(block))[found])
    return positions, block.iloc[positions]


def _kinds(frame, metric, types):
    """`types` fixing every column's kind for the whole frame: as given, or,
    where the frame's dtypes give kinds, those of its dtypes; an object
    column's from all its cells, one look at each partition."""
    meta = frames.columns(frame._meta)
    numbers_only = all(frames.is_numbers(series.dtype) for series in meta)
    mixed = types is not None or (metric is None and not numbers_only)
    if not mixed or (types is not None and not by_name.is_by_name(types)):
        return types
    objects = [j for j, series in enumerate(meta) if series.dtype == object]
    inferred = [None if j in objects else frames.form(series)[1]() for j, series in enumerate(meta)]
    if objects:
        census = dask.compute(*[dask.delayed(_object_census)(block, objects) for block in frame.to_delayed()])
        for j, found in zip(objects, np.max(census, axis=0) if census else [frames.MISSING_ONLY] * len(objects)):
            inferred[j] = frames.object_kind(found)
    kinds = inferred if types is None else column_types(types, list(frame.columns), inferred)
    return [code if named is None else (code, named) for code, named in kinds]


def _object_census(block, positions):
    """What each object column of a partition holds (frames.object_census)."""
    return [frames.object_census(frames.form(block.iloc[:, j])[0]) for j in positions]


# The tasks. Each reads its block by the converter's kinds and levels, and
# calls the loop library on it as it lies.

_libraries = {}


def _library(given):
    """The library of a run on a worker, loaded once per path."""
    if not isinstance(given, str):
        return resolve_library(given)
    if given not in _libraries:
        _libraries[given] = load_library(given)
    return _libraries[given]


def _block(block, converter):
    return converter._rows(block)


def _call(converter, run):
    library = _library(run.library)
    return _loops.Call(converter, library, run.threads), library


def _against(block, converter, skip, run):
    """The block's results against the reference row (its own row `skip`, if
    it holds it), a Series for a partition."""
    matrix = _block(block, converter)
    out = np.empty(matrix.shape[0] - (skip is not None), dtype=np.float64)
    if out.size:
        call, _ = _call(converter, run)
        if skip is None:
            call.against_queries(_loops.table_view(converter), _loops.view(matrix), out[np.newaxis])
        else:
            call.against_row(_loops.view(matrix), skip, out)
    _undefined.look(out, converter.matrix, converter.arguments, run.undefined)
    if not frames.is_frame(block):
        return out
    return frames.series(out, block.index if skip is None else block.index.delete(skip))


def _against_queries(block, converter, run):
    matrix = _block(block, converter)
    out = np.empty((len(converter), matrix.shape[0]), dtype=np.float64)
    if out.size:
        call, _ = _call(converter, run)
        call.against_queries(_loops.table_view(converter), _loops.view(matrix), out)
    _undefined.look(out, converter.matrix, converter.arguments, run.undefined)
    return out


def _nearest_candidates(block, converter, skip, offset, k, run):
    """The block's k best as a Nearest (rows numbered in the whole array, or
    a partition's labels), and the block's results."""
    matrix = _block(block, converter)
    call, library = _call(converter, run)
    selection = _loops.Selection(library, 1, k)
    first_row = offset or 0
    if matrix.shape[0] and skip is not None:
        call.nearest_row(selection, _loops.view(matrix), skip, first_row)
    elif matrix.shape[0]:
        call.nearest_queries(selection, _loops.table_view(converter), _loops.view(matrix), first_row)
    best = chosen(selection)
    results = matrix.shape[0] - (skip is not None)
    return (best._replace(rows=block.index[best.rows]) if frames.is_frame(block) else best), results


def _merge_nearest(parts, k):
    return merge_nearest([part[0] for part in parts], k), sum(part[1] for part in parts)


def _nearest_to_candidates(block, converter, offset, k, run):
    """Every query's k best in the block as a NearestTo (positions in the
    whole array, or in a partition with its labels), and the block's rows."""
    matrix = _block(block, converter)
    call, library = _call(converter, run)
    selection = _loops.Selection(library, len(converter), k)
    if matrix.shape[0]:
        call.nearest_queries(selection, _loops.table_view(converter), _loops.view(matrix), offset or 0)
    positions, *chosen_values = selection.results()
    labels = labels_at(positions, block.index) if frames.is_frame(block) else None
    return NearestTo(positions, *chosen_values, labels=labels), matrix.shape[0]


def _merge_nearest_to(parts, k, labelled):
    """The NearestTo of the whole table from its blocks' candidates, in row
    order; a partition's positions are numbered from its first row here."""
    if labelled:
        starts = np.cumsum([0] + [rows for _, rows in parts[:-1]])
        parts = [(NearestTo(np.where(best.positions >= 0, best.positions + start, -1), best.dissimilarity, best.count,
                            best.undefined, best.nan, labels=best.rows), rows)
                 for (best, rows), start in zip(parts, starts)]
    rows = sum(rows for _, rows in parts)
    return merge_nearest_to([best for best, _ in parts], k, rows, labelled), rows
