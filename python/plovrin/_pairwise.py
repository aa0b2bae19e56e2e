"""Every pair of a table's rows, for `pairwise`: in scipy's condensed layout
or as a square, with a progress line for runs that last.

Entry (i, j) with i < j is the result of a library call with row i as the
reference, so it has the routine's own bits; where both rows hold a NaN in
the variable that decides, the result carries row i's NaN (the earlier row).
The loops (_loops) make the calls, in groups of reference rows against tiles
of the rows after them, and write both layouts, the square's diagonal of
0.0 too; the condensed layout is scipy's pdist's ((0, 1), (0, 2), ...,
(1, 2), ...), whose one formula is the loops' own.
"""

import sys
import time

import numpy as np

from . import _loops

# Progress appears after this many seconds, when standard error is a terminal.
PROGRESS_AFTER = 1.0
# And is shown again every this many seconds.
PROGRESS_EVERY = 0.25


class _Progress:
    """A line on standard error, for runs that last, when it is a terminal
    (or whenever asked): the share of pairs done, from the loops' counter."""

    def __init__(self, nobs, wanted):
        self.total = nobs * (nobs - 1) // 2
        self.delay = PROGRESS_AFTER if wanted is None else 0.0
        self.started = self.shown = time.monotonic()
        self.printed = False

    @classmethod
    def wanted(cls, nobs, nvar, wanted):
        """The progress of a run, or None where nothing is to be shown (by
        default, a run too short to last a second shows none)."""
        if wanted is None:
            lasts = nobs * (nobs - 1) // 2 * max(nvar, 1) > _loops.WAITED_WORK
            wanted = None if lasts and sys.stderr.isatty() else False
        return cls(nobs, wanted) if wanted is None or wanted else None

    def show(self, done):
        now = time.monotonic()
        if now - self.started >= self.delay and (now - self.shown >= PROGRESS_EVERY or not self.printed):
            self.shown = now
            self._print(done)

    def close(self, done):
        if self.printed or not self.delay:
            self._print(done, "\n")

    def _print(self, done, end=""):
        self.printed = True
        percent = 100 * done // max(self.total, 1)
        sys.stderr.write("\rplovrin.pairwise: %3d%% of %d pairs%s" % (percent, self.total, end))
        sys.stderr.flush()


def every_pair(table, square, threads, library, progress):
    """Every pair of the table's rows: the condensed values, or with
    `square` the n x n matrix. `progress` as `pairwise` takes it."""
    nobs = table.matrix.shape[0]
    if square:
        values, layout = np.empty((nobs, nobs), dtype=np.float64), _loops.SQUARE
    else:
        values, layout = np.empty(nobs * (nobs - 1) // 2, dtype=np.float64), _loops.CONDENSED
    if nobs >= 2:
        call = _loops.Call(table, library, threads)
        call.pairs(_loops.table_view(table), layout, values, _Progress.wanted(nobs, table.matrix.shape[1], progress))
    elif square:
        values[...] = 0.0
    return values
