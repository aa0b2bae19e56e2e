"""The package's loops of library calls in native code, where they are found.

Threads that share a computation each hand a whole piece of work to one of
these loops (libplovrin_row_loops.so, beside the package or beside the
library), so a thread leaves the interpreter lock once per piece of work
instead of once per call, and threads stop waiting for each other. The
loops make the copies and calls that the package's Python loops make, so the
bits are the same either way. The Python loops remain for a library given as
an object without the routine's address, for a matrix that is not aligned to
whole doubles, and where the loops' library is not found.
"""

import ctypes
import os
import threading

NAME = "libplovrin_row_loops.so"
_HERE = os.path.dirname(os.path.abspath(__file__))

_I64 = ctypes.c_int64
_I32 = ctypes.c_int32
_P = ctypes.c_void_p
_ARGUMENTS = _P * 11


class RowLoops:
    def __init__(self, path):
        dll = ctypes.CDLL(path)
        self.path = path
        self._against = dll.plovrin_against_rows
        self._against.argtypes = [_P, _ARGUMENTS, _P, _I64, _I64, _I32, _I64, _I64, _I64, _P, _P, _P]
        self._against.restype = None
        self._pairwise = dll.plovrin_pairwise_rows
        self._pairwise.argtypes = [_P, _ARGUMENTS, _P, _I64, _I64, _I32, _I64, _I64, _I64, _I64, _I32, _P, _P]
        self._pairwise.restype = None

    @staticmethod
    def arguments(caller):
        """The fixed arguments of `caller`'s calls, as the loops take them;
        threads may share them (the loops only read them)."""
        return caller.library.address, _ARGUMENTS(*caller.fixed_arguments())

    def against(self, arguments, matrix, reference, piece, counter, buffer, results):
        """Row `reference` against the others, results at address `results`,
        in pieces of up to `piece` rows copied into `buffer` ((piece + 1) *
        nvar doubles): each thread that shares the work calls this with its
        own buffer and the same `counter` (a ctypes.c_int64 from 0)."""
        self._against(*arguments, *_layout(matrix), reference, matrix.shape[0] - 1, piece,
                      ctypes.addressof(counter), buffer.ctypes.data, results)

    def pairwise(self, arguments, matrix, a, b, tile, square, buffer, results):
        """Reference rows [a, b) against the rows after row a, a tile of up
        to `tile` rows at a time in `buffer` ((tile + 1) * nvar doubles);
        entries written at address `results` in the square or condensed
        layout."""
        self._pairwise(*arguments, *_layout(matrix), matrix.shape[0], a, b, tile, int(square), buffer.ctypes.data,
                       results)


def _layout(matrix):
    rows, columns = matrix.strides
    return matrix.ctypes.data, rows // 8, columns // 8, matrix.shape[1]


_found = {}
_lock = threading.Lock()


def _search(path):
    """The loops beside the package, else beside the library at `path`."""
    directories = [_HERE]
    if path is not None:
        directories.append(os.path.dirname(os.path.realpath(path)))
    for directory in directories:
        candidate = os.path.join(directory, NAME)
        if os.path.exists(candidate):
            return RowLoops(candidate)
    return None


def find(library, matrix):
    """The native loops for calls of `library` on `matrix`, or None where the
    Python loops must make them."""
    address = getattr(library, "address", None)
    if address is None or any(step % 8 for step in (matrix.ctypes.data, *matrix.strides)):
        return None
    # Looked for once per library: a call on a small matrix lasts less than
    # the look.
    key = (address, getattr(library, "path", None))
    with _lock:
        if key not in _found:
            _found[key] = _search(key[1])
        return _found[key]
