"""Every pair of rows: `pairwise`, in scipy's condensed layout or as a square.

Entry (i, j) with i < j is the result of a library call with row i as the
reference, so it has the routine's own bits; where both rows hold a NaN in
the variable that decides, the result carries row i's NaN (the earlier row).

The reference rows are taken in groups. For a group starting at row a, the
rows after a are copied a tile at a time into a buffer of the thread's own,
with one free row in front; each reference row of the group in turn is put
there and one call covers the whole tile, so the results are one contiguous
run of the output in either layout. The native loops (row_loops) make a
group's copies and calls where they can, the Python loops here otherwise.
"""

import sys
import threading
import time

import numpy as np

from . import frames, row_loops, workers
from .arguments import thread_count
from .call import OUT, Caller
from .library import resolve_library
from .table import prepare

# Rows of a tile times variables: up to 8 MiB of doubles, read back from the
# cache for every reference row. Long calls lose less to each call's start
# (and, in the Python loops, to waiting for the interpreter lock) than they
# lose to a farther cache.
TILE_ELEMENTS = 1 << 20
# Reference rows are taken in about this many groups of about as many pairs
# each: enough to share among threads, few enough that the copies of the
# tiles stay cheap.
GROUPS = 128
# Elements of one call per thread that shares out such calls: below it the
# threads would mostly wait for the interpreter lock.
CALL_ELEMENTS_PER_THREAD = 1 << 15
# Progress appears after this many seconds, when standard error is a terminal.
PROGRESS_AFTER = 1.0


def _plan(nobs, nvar):
    """(groups, tile): [a, b) ranges of reference rows (the last row is no
    reference), and rows per tile, at least the largest group's rows."""
    # Pairs of the reference rows up to each row: row i has nobs - 1 - i.
    pairs = np.cumsum(np.arange(nobs - 1, 0, -1, dtype=np.int64))
    ends = np.searchsorted(pairs, pairs[-1] * np.arange(1, GROUPS + 1) / GROUPS) + 1
    ends = np.unique(np.minimum(ends, nobs - 1))
    groups = list(zip([0, *ends[:-1].tolist()], ends.tolist()))
    tile = max(max(b - a for a, b in groups), TILE_ELEMENTS // max(nvar, 1))
    return groups, tile


class _Condensed:
    def __init__(self, nobs):
        self.nobs = nobs
        self.values = np.empty(nobs * (nobs - 1) // 2, dtype=np.float64)

    def start(self, i, j):
        """The position of entry (i, j), i < j; entries (i, j..) follow it."""
        return self.nobs * i - i * (i + 1) // 2 + (j - i - 1)

    def finish(self):
        return self.values


class _Square:
    def __init__(self, nobs):
        self.nobs = nobs
        self.values = np.empty((nobs, nobs), dtype=np.float64)
        self.flat = self.values.reshape(-1)

    def start(self, i, j):
        return self.nobs * i + j

    def finish(self):
        # The diagonal is 0, as scipy's squareform makes it; it is no call's result.
        square = self.values
        np.fill_diagonal(square, 0.0)
        np.copyto(square, square.T, where=np.tri(self.nobs, k=-1, dtype=bool))
        return square


class _Progress:
    """A line on standard error, for runs that last, when it is a terminal."""

    def __init__(self, total, wanted):
        self.total, self.done = total, 0
        self.show = sys.stderr.isatty() if wanted is None else bool(wanted)
        self.started = self.shown = time.monotonic()
        self.delay = PROGRESS_AFTER if wanted is None else 0.0
        self.printed = False
        self.lock = threading.Lock()

    def add(self, pairs):
        if not self.show:
            return
        with self.lock:
            self.done += pairs
            now = time.monotonic()
            if now - self.started >= self.delay and (now - self.shown >= 0.25 or not self.printed):
                self.shown, self.printed = now, True
                self._print()

    def _print(self, end=""):
        percent = 100 * self.done // max(self.total, 1)
        sys.stderr.write("\rplovrin.pairwise: %3d%% of %d pairs%s" % (percent, self.total, end))
        sys.stderr.flush()

    def close(self):
        if self.printed:
            self._print("\n")


def pairwise(
    X, metric=None, *, types=None, weights=None, square=False, threads=1, check_weights=True, na_values=None,
    progress=None, library=None,
):
    """Dissimilarity of every pair of rows of X, with the arguments of `dissimilarity`.

    Returns the condensed form of n * (n - 1) / 2 values by default, in the
    layout of scipy's pdist (pairs (0, 1), (0, 2), ..., (1, 2), ...), which
    scipy.cluster.hierarchy.linkage and squareform take as they are; with
    `square=True` an n x n matrix with 0 on the diagonal (a DataFrame with
    the frame's index as rows and columns when X is a DataFrame). Entry
    (i, j), i < j, is bit for bit what the library gives row j with row i as
    the reference, -1.0 where none is formed. `threads` share the work; the
    bits do not depend on it. `progress` shows a progress line on standard
    error: None (the default) when it is a terminal and the run is long,
    True always, False never.
    """
    table = prepare(X, metric, types, weights, check_weights, na_values)
    threads = thread_count(threads)
    lib = resolve_library(library)
    matrix = table.matrix
    nobs, nvar = matrix.shape
    layout = (_Square if square else _Condensed)(nobs)
    if nobs >= 2:
        _fill(table, layout, threads, lib, progress)
    values = layout.finish()
    if square and table.index is not None:
        return frames.square_frame(values, table.index)
    return values


def _fill(table, layout, threads, lib, wanted):
    matrix = table.matrix
    nobs, nvar = matrix.shape
    groups, tile = _plan(nobs, nvar)
    progress = _Progress(nobs * (nobs - 1) // 2, wanted)
    loops = row_loops.find(lib, matrix)
    try:
        if loops is None:
            _python_loops(table, layout, threads, lib, progress, groups, tile)
        else:
            square = isinstance(layout, _Square)
            address = layout.values.ctypes.data

            caller = Caller(table, lib)
            arguments = loops.arguments(caller)

            def make_worker():
                storage = workers.buffer((min(tile, nobs) + 1) * nvar)

                def work(item):
                    a, b = item
                    loops.pairwise(arguments, matrix, a, b, tile, square, storage, address)
                    progress.add(sum(nobs - 1 - i for i in range(a, b)))

                return work

            workers.run(groups, min(threads, len(groups)), make_worker)
    finally:
        progress.close()


def _python_loops(table, layout, threads, lib, progress, groups, tile):
    """The loops of the native ones, in Python: every call takes the
    interpreter lock again when it returns."""
    matrix = table.matrix
    nobs, nvar = matrix.shape
    references = list(np.ascontiguousarray(matrix))
    address = layout.values.ctypes.data

    def make_worker():
        caller = Caller(table, lib)
        storage = np.empty((tile + 1) * nvar, dtype=np.float64)

        def work(item):
            a, b = item
            # The group's rows against the rows after its first row, a tile
            # at a time. In the first tile, row i's call also covers rows
            # a + 1 to i, whose results land in the runs of rows a to i - 1:
            # taking rows i downwards lets every run be written last by its
            # own call, and the later tiles rewrite the ends of the runs.
            for c in range(a + 1, nobs, tile):
                d = min(c + tile, nobs)
                m = d - c + 1
                block = storage[: m * nvar].reshape((m, nvar), order="F")
                block[1:] = matrix[c:d]
                head = block[0]
                routine, arguments = caller.fixed(block.ctypes.data, m)
                for i in range(b - 1, a - 1, -1):
                    head[...] = references[i]
                    arguments[OUT] = address + 8 * layout.start(i, c)
                    routine(*arguments)
            progress.add(sum(nobs - 1 - i for i in range(a, b)))

        return work

    for count, part in _phases(groups, nobs, nvar, threads):
        workers.run(part, count, make_worker)


def _phases(groups, nobs, nvar, threads):
    """(threads, groups) in order: the later groups' calls are shorter, and
    short calls on many threads wait for the interpreter lock more than they
    compute, so each group goes on as many threads as its calls can feed."""
    phases = []
    for a, b in groups:
        fed = max(1, min(threads, (nobs - a) * nvar // CALL_ELEMENTS_PER_THREAD))
        # Halving steps: few phases, so few waits for a phase's last group.
        count = threads
        while count > fed:
            count //= 2
        if phases and phases[-1][0] == count:
            phases[-1][1].append((a, b))
        else:
            phases.append((count, [(a, b)]))
    return [(min(count, len(part)), part) for count, part in phases]
