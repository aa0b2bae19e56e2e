"""Every pair of a table's rows, for `pairwise`: in scipy's condensed layout
or as a square.

Entry (i, j) with i < j is the result of a library call with row i as the
reference, so it has the routine's own bits; where both rows hold a NaN in
the variable that decides, the result carries row i's NaN (the earlier row).

The reference rows are taken in groups, planned here. For a group starting
at row a, the loops (_loops) copy the rows after a a tile at a time into a
buffer of the thread's own, with one free row in front; each reference row
of the group in turn is put there and one call covers the whole tile, so the
results are one contiguous run of the output in either layout. The layouts
here say where each run starts.
"""

import sys
import threading
import time

import numpy as np

from . import _loops

# Rows of a tile times variables: up to 8 MiB of doubles, read back from the
# cache for every reference row. Long calls lose less to each call's start
# (and, in the Python loops, to waiting for the interpreter lock) than they
# lose to a farther cache.
TILE_ELEMENTS = 1 << 20
# Reference rows are taken in about this many groups of about as many pairs
# each: enough to share among threads, few enough that the copies of the
# tiles stay cheap.
GROUPS = 128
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


def _pair_count(nobs):
    return nobs * (nobs - 1) // 2


class _Condensed:
    """scipy's condensed layout: the pairs (0, 1), (0, 2), ..., (1, 2), ..."""

    def __init__(self, nobs):
        self.nobs = nobs
        self.values = np.empty(_pair_count(nobs), dtype=np.float64)

    def start(self, i, j):
        """The position of entry (i, j), i < j; entries (i, j..) follow it.
        Integers, or numpy arrays of them."""
        return self.nobs * i - i * (i + 1) // 2 + (j - i - 1)

    def finish(self):
        return self.values


class _Square:
    """The n x n matrix, row i's entries (i, j) at i * n + j."""

    def __init__(self, nobs):
        self.nobs = nobs
        self.values = np.empty((nobs, nobs), dtype=np.float64)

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

    def __init__(self, nobs, wanted):
        self.nobs = nobs
        self.total, self.done = _pair_count(nobs), 0
        self.show = sys.stderr.isatty() if wanted is None else bool(wanted)
        self.started = self.shown = time.monotonic()
        self.delay = PROGRESS_AFTER if wanted is None else 0.0
        self.printed = False
        self.lock = threading.Lock()

    def add_rows(self, a, b):
        """The pairs of reference rows [a, b) are done."""
        if not self.show:
            return
        with self.lock:
            self.done += sum(self.nobs - 1 - i for i in range(a, b))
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


def every_pair(table, square, threads, library, progress):
    """Every pair of the table's rows: the condensed values, or with
    `square` the n x n matrix. `progress` as `pairwise` takes it."""
    nobs = table.matrix.shape[0]
    layout = (_Square if square else _Condensed)(nobs)
    if nobs >= 2:
        _fill(table, layout, threads, library, progress)
    return layout.finish()


def _fill(table, layout, threads, library, wanted):
    nobs, nvar = table.matrix.shape
    groups, tile = _plan(nobs, nvar)
    progress = _Progress(nobs, wanted)
    try:
        _loops.find(library, table.matrix).pairwise(table, library, layout, groups, tile, threads, progress)
    finally:
        progress.close()
