"""Calls of the loop library: the measure of a table, the views of its
matrices, the run (threads, stop flag, progress counter), the selection of
the nearest rows, and what comes back: return codes as exceptions, Ctrl-C
as KeyboardInterrupt.

Ctrl-C: Python handles a signal on the main thread once the foreign call it
is in returns, so a call that may last is made on a thread of its own while
the main thread waits for it (ctypes lets go of the interpreter lock during
the call). On KeyboardInterrupt the stop flag is set; the loops see it
within about a millisecond, the thread ends and the interrupt is raised.
Short calls, and calls from other threads (which no Ctrl-C reaches), are
made on the calling thread: starting a thread costs as much as a call of
some tens of microseconds computes.

The routine: a `Library` gives its address. Another library object (one with
a `cldaisy` method but no address, such as a wrapper that records calls) is
called through a ctypes callback, each call taking the interpreter lock; an
exception it raises stops the call and is raised to the caller.
"""

import ctypes
import threading

import numpy as np

from .library import NO_MEMORY, OK, STOPPED, Measure, Run, View, loop_library

_DOUBLE = ctypes.sizeof(ctypes.c_double)
# Values read by the routine (one per variable per result) above which a
# call from the main thread is made on a thread of its own: some 2 ms of
# work, against some 50 microseconds to start the thread.
WAITED_WORK = 1 << 22
# Seconds between looks at a pending Ctrl-C (and the progress) while waiting.
WAIT_STEP = 0.05
_ROUTINE = ctypes.CFUNCTYPE(None, *[ctypes.c_void_p] * 11)
_INT32_MAX = 2**31 - 1
_byref = ctypes.byref


def _address(array):
    return None if array is None else array.ctypes.data


def view(matrix):
    """The View of a float64 matrix for the loops, which read doubles
    aligned to 8 bytes in any layout: of the matrix itself, or of an
    aligned column-major copy of one whose start or steps are not whole
    doubles (a field of packed records, a buffer at an odd offset). The
    View holds the array it shows."""
    rows, columns = matrix.shape
    row_stride, column_stride = matrix.strides
    # A step over one row or column is never taken: any value will do.
    row_stride = row_stride if rows > 1 else 0
    column_stride = column_stride if columns > 1 else 0
    first = matrix.ctypes.data
    if matrix.size and (first % _DOUBLE or row_stride % _DOUBLE or column_stride % _DOUBLE):
        matrix = np.array(matrix, order="F")
        first, row_stride, column_stride = matrix.ctypes.data, _DOUBLE, _DOUBLE * rows
    shown = View(first if matrix.size else None, rows, row_stride // _DOUBLE, column_stride // _DOUBLE)
    shown.array = matrix
    return shown


def table_view(table):
    """The View of a table's matrix, kept on the table for its next calls
    (a table's matrix never moves)."""
    shown = table.__dict__.get("_loops_view")
    if shown is None:
        shown = table._loops_view = view(table.matrix)
    return shown


def _measure(table, routine):
    given = table.arguments
    return Measure(routine, table.matrix.shape[1], given.mode, given.selector, _address(given.weights),
                   _address(given.codes))


class Call:
    """One call of the loop library with a table's measure and at most
    `threads` threads. `table` gives `matrix` (for the column count) and
    `arguments` (mode, metric, type codes, weights). The Call holds all that
    its structures point to."""

    def __init__(self, table, library, threads):
        self.loops = loop_library(getattr(library, "path", None))
        self.stop = ctypes.c_int32(0)
        self.done = ctypes.c_int64(0)
        self.errors = []
        self.arguments = table.arguments  # the type codes and weights the measure points to
        routine = getattr(library, "address", None)
        if routine is None:
            self.callback = self._callback(library)
            self.measure = _measure(table, ctypes.cast(self.callback, ctypes.c_void_p).value)
        else:
            # Kept on the table for its next calls of the same library.
            kept = table.__dict__.get("_loops_measure")
            if kept is None or kept[0] is not library:
                kept = table._loops_measure = (library, _measure(table, routine))
            self.measure = kept[1]
        self.nvar = table.matrix.shape[1]
        self.run = Run(min(threads, _INT32_MAX), ctypes.addressof(self.stop), 0, ctypes.addressof(self.done))

    def _callback(self, library):
        def routine(*addresses):
            try:
                library.cldaisy(*addresses)
            except BaseException as error:  # raised in the caller's thread once the call ends
                self.errors.append(error)
                self.stop.value = 1

        return _ROUTINE(routine)

    def _work(self, results):
        return results * (self.nvar if self.nvar > 1 else 1)

    def against_row(self, table, reference, out):
        """Row `reference` of the View `table` against the others, into the
        float64 array `out` (rows - 1 values)."""
        self._make(self.loops.against_row, (_byref(self.measure), _byref(table), reference, out.ctypes.data,
                                            _byref(self.run)), self._work(out.size), holds=out)

    def against_queries(self, queries, table, out):
        """Every row of the View `queries` against every row of the View
        `table`, into the C-ordered float64 matrix `out` (queries x rows)."""
        self._make(self.loops.against_queries, (_byref(self.measure), _byref(queries), _byref(table),
                                                out.ctypes.data, out.shape[1], _byref(self.run)),
                   self._work(out.size), holds=out)

    def pairs(self, table, layout, out, progress=None):
        """Every pair of rows of the View `table`, in `layout`, into `out`."""
        pairs = table.rows * (table.rows - 1) // 2
        self._make(self.loops.pairs, (_byref(self.measure), _byref(table), layout, out.ctypes.data,
                                      _byref(self.run)), self._work(pairs), progress, holds=out)

    def nearest_row(self, selection, table, reference, first_row=0):
        """Feeds the one-query `selection` with row `reference` of the View
        `table` against the others, row i numbered first_row + i."""
        self._make(self.loops.nearest_row, (selection.handle, _byref(self.measure), _byref(table), reference,
                                            first_row, _byref(self.run)), self._work(max(table.rows - 1, 0)),
                   holds=selection)

    def nearest_queries(self, selection, queries, table, first_row=0):
        """Feeds `selection` with every row of the View `queries` against
        every row of the View `table`, row i numbered first_row + i."""
        self._make(self.loops.nearest_queries, (selection.handle, _byref(self.measure), _byref(queries),
                                                _byref(table), first_row, _byref(self.run)),
                   self._work(queries.rows * table.rows), holds=selection)

    def _make(self, function, arguments, work, progress=None, holds=None):
        # `holds` is what the call writes into (an array, a Selection); the
        # Call holds what its structures point to. See _waited.
        # A short call is over before a progress line or a Ctrl-C could matter.
        if work > WAITED_WORK and (progress is not None or threading.current_thread() is threading.main_thread()):
            code = self._waited(function, arguments, progress, holds)
        else:
            code = function(*arguments)
        if progress is not None:
            progress.close(self.done.value)
        if code or self.errors:
            check(self.loops, code, self.errors)

    def _waited(self, function, arguments, progress, holds):
        returned = []

        def call(held):  # `held` is kept alive until the call returns
            returned.append(function(*arguments))

        thread = threading.Thread(target=call, args=((holds, self),), name="plovrin-call", daemon=True)
        # A Ctrl-C may come while the thread is being started, when whether
        # it runs cannot be told: the stop flag, set then, ends its call at
        # once, and the thread holds all that the call reads and writes, so
        # a call that outlives this one touches nothing freed.
        try:
            thread.start()
            while thread.is_alive():
                # A signal reaches whichever thread the system chooses, and
                # Python's handler runs on the main thread only between its
                # own steps: a join without a timeout could sleep through it.
                thread.join(WAIT_STEP)
                if progress is not None:
                    progress.show(self.done.value)
        except KeyboardInterrupt:
            self.stop.value = 1
            while thread.is_alive():
                try:
                    thread.join()
                except KeyboardInterrupt:
                    pass  # stopping already
            raise
        return returned[0]


def check(loops, code, errors=()):
    """Raises what a return code of the loops (or an error of the routine's
    callback) means."""
    if errors:
        raise errors[0]
    if code == OK:
        return
    message = loops.message(code).decode("ascii", "replace")
    if code == NO_MEMORY:
        raise MemoryError("the loops of library calls: %s" % message)
    if code == STOPPED:
        raise RuntimeError("the loops of library calls stopped unasked")
    raise ValueError("the loops of library calls refused their arguments: %s" % message)


class Selection:
    """A selection of the loop library: the k nearest rows of each of
    `queries` reference rows, fed by Call.nearest_row and
    Call.nearest_queries."""

    def __init__(self, library, queries, k):
        self.loops = loop_library(getattr(library, "path", None))
        handle = ctypes.c_void_p()
        check(self.loops, self.loops.nearest_new(queries, k, ctypes.addressof(handle)))
        self.handle = handle.value
        self.queries = queries

    def __del__(self):
        handle, self.handle = getattr(self, "handle", None), None
        if handle is not None:
            self.loops.nearest_free(handle)

    def results(self):
        """(rows, values, counts, undefined, nan): int64 and float64 matrices
        of queries x width (a query's row m < counts[q] is its m-th nearest;
        the rest is -1 and NaN), and the int64 counts per query of results
        left out for being the undefined marker or NaN."""
        width = self.loops.nearest_width(self.handle)
        rows = np.empty((self.queries, width), dtype=np.int64)
        values = np.empty((self.queries, width), dtype=np.float64)
        counts, undefined, nan = (np.empty(self.queries, dtype=np.int64) for _ in range(3))
        check(self.loops, self.loops.nearest_results(self.handle, width, rows.ctypes.data, values.ctypes.data,
                                                     counts.ctypes.data, undefined.ctypes.data, nan.ctypes.data))
        return rows, values, counts, undefined, nan
