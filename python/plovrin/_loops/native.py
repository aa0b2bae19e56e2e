"""The loops of library calls in native code (python/native/row_loops.c),
where they are found.

The loops' library (ROW_LOOPS_FILE) lies beside the package or beside the
library. Threads that share a computation each hand a whole share of their
work to one of its loops, so a thread leaves the interpreter lock once per
share instead of once per call, and threads stop waiting for each other.
The loops reach the routine at the address the package loaded it at, so any
build of the library will do.
"""

import ctypes
import os
import threading

import numpy as np

from .._call import DOUBLE, Caller
from .._version import ROW_LOOPS_FILE
from . import threads as workers

_PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

_I64 = ctypes.c_int64
_I32 = ctypes.c_int32
_P = ctypes.c_void_p
_ARGUMENTS = _P * 11


class RowLoops:
    """The loops' library loaded from `path`."""

    native = True

    def __init__(self, path):
        dll = ctypes.CDLL(path)
        self.path = path
        self._against = dll.plovrin_against_rows
        self._against.argtypes = [_P, _ARGUMENTS, _P, _I64, _I64, _I32, _I64, _I64, _I64, _P, _P, _P]
        self._against.restype = None
        self._pairwise = dll.plovrin_pairwise_rows
        self._pairwise.argtypes = [_P, _ARGUMENTS, _P, _I64, _I64, _I32, _I64, _I64, _I64, _I64, _P, _P, _P]
        self._pairwise.restype = None

    def against(self, table, library, r, piece, threads, out):
        """Row `r` of the table against the others, into `out`, in pieces of
        up to `piece` rows on `threads` threads, which take the pieces in
        turn through one counter."""
        matrix = table.matrix
        caller = Caller(table, library)  # owns the storage the arguments point into
        arguments = _arguments(caller)
        counter = ctypes.c_int64(0)
        others = matrix.shape[0] - 1

        def make_worker():
            storage = workers.buffer((piece + 1) * matrix.shape[1])
            return lambda _: self._against(*arguments, *_layout(matrix), r, others, piece, ctypes.addressof(counter),
                                           storage.ctypes.data, out.ctypes.data)

        workers.run(range(threads), threads, make_worker)

    def pairwise(self, table, library, layout, groups, tile, threads, progress):
        """Every pair of the table's rows into `layout`: each group [a, b) of
        reference rows against the rows after row a, a tile of up to `tile`
        rows at a time, the groups shared among `threads` threads."""
        matrix = table.matrix
        nobs, nvar = matrix.shape
        caller = Caller(table, library)  # owns the storage the arguments point into
        arguments = _arguments(caller)
        address = layout.values.ctypes.data
        # Where each reference row's run of entries starts: the loops know no
        # layout.
        rows = np.arange(nobs - 1, dtype=np.int64)
        starts = np.ascontiguousarray(layout.start(rows, rows + 1), dtype=np.int64)

        def make_worker():
            storage = workers.buffer((min(tile, nobs) + 1) * nvar)

            def work(group):
                a, b = group
                self._pairwise(*arguments, *_layout(matrix), nobs, a, b, tile, starts.ctypes.data,
                               storage.ctypes.data, address)
                progress.add_rows(a, b)

            return work

        workers.run(groups, min(threads, len(groups)), make_worker)


def _arguments(caller):
    """The routine's address and the fixed arguments of `caller`'s calls, as
    the loops take them; threads share them (the loops only read them)."""
    return caller.library.address, _ARGUMENTS(*caller.fixed_arguments())


def _layout(matrix):
    """The matrix as the loops take it: its first element, the steps in
    elements from one row and from one column to the next, its columns."""
    rows, columns = matrix.strides
    return matrix.ctypes.data, rows // DOUBLE, columns // DOUBLE, matrix.shape[1]


_found = {}
_lock = threading.Lock()


def _search(path):
    """The loops beside the package, else beside the library at `path`."""
    directories = [_PACKAGE]
    if path is not None:
        directories.append(os.path.dirname(os.path.realpath(path)))
    for directory in directories:
        candidate = os.path.join(directory, ROW_LOOPS_FILE)
        if os.path.exists(candidate):
            return RowLoops(candidate)
    return None


def find(library, matrix):
    """The native loops for calls of `library` on `matrix`, or None where
    they cannot make them: for a library given as an object without the
    routine's address, a matrix not aligned to whole doubles, or where the
    loops' library is not found."""
    address = getattr(library, "address", None)
    if address is None or any(step % DOUBLE for step in (matrix.ctypes.data, *matrix.strides)):
        return None
    # Looked for once per library: a call on a small matrix lasts less than
    # the look.
    key = (address, getattr(library, "path", None))
    with _lock:
        if key not in _found:
            _found[key] = _search(key[1])
        return _found[key]
