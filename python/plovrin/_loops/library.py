"""The loop library (libplovrin_loops.so) as ctypes sees it: its structures,
its functions and their return codes, and where it is found.

It is the loop library every host shares (loops/include/plovrin_loops.h in
the repository): it reaches the routine at the address it is given, so any
build of plovrin will do. It lies beside the package in an installed one,
and beside libplovrin.so in a build tree.
"""

import ctypes
import os
import threading

from .._library import default_library
from .._version import LOOPS_FILE

# Return codes (PLOVRIN_LOOPS_*; python/tests/loops/test_loop_library.py checks
# them against the header).
OK = 0
STOPPED = 1
NO_MEMORY = 2
INVALID = 3
# Layouts of every pair.
CONDENSED = 0
SQUARE = 1

_I32, _I64, _P = ctypes.c_int32, ctypes.c_int64, ctypes.c_void_p
_PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Measure(ctypes.Structure):
    """plovrin_loops_measure: the routine and the arguments every call passes."""

    _fields_ = [("routine", _P), ("nvar", _I32), ("mode", _I32), ("metric", _I32), ("weights", _P),
                ("vartype", _P)]


class View(ctypes.Structure):
    """plovrin_loops_table: row i, column j at element i * row_step + j *
    column_step of `first`."""

    _fields_ = [("first", _P), ("rows", _I64), ("row_step", _I64), ("column_step", _I64)]


class Run(ctypes.Structure):
    """plovrin_loops_run: the most threads, the stop flag, the threads used,
    the progress counter."""

    _fields_ = [("threads", _I32), ("stop", _P), ("threads_used", _I32), ("done", _P)]


# name: (result type, argument types); pointers to structures go as byref().
_FUNCTIONS = {
    "against_row": (ctypes.c_int, [_P, _P, _I64, _P, _P]),
    "against_queries": (ctypes.c_int, [_P, _P, _P, _P, _I64, _P]),
    "pairs": (ctypes.c_int, [_P, _P, ctypes.c_int, _P, _P]),
    "condensed_index": (_I64, [_I64, _I64, _I64]),
    "nearest_new": (ctypes.c_int, [_I64, _I64, _P]),
    "nearest_free": (None, [_P]),
    "nearest_row": (ctypes.c_int, [_P, _P, _P, _I64, _I64, _P]),
    "nearest_queries": (ctypes.c_int, [_P, _P, _P, _P, _I64, _P]),
    "nearest_width": (_I64, [_P]),
    "nearest_results": (ctypes.c_int, [_P, _I64, _P, _P, _P, _P, _P]),
    "message": (ctypes.c_char_p, [ctypes.c_int]),
}


class LoopLibrary:
    """The loop library loaded from `path`; its functions are attributes
    named without the plovrin_loops_ prefix."""

    def __init__(self, path):
        dll = ctypes.CDLL(path)
        self.path = path
        for name, (result, arguments) in _FUNCTIONS.items():
            function = getattr(dll, "plovrin_loops_" + name)
            function.restype, function.argtypes = result, arguments
            setattr(self, name, function)


def _candidates(library_path):
    """Where to look: beside the package, beside the plovrin library in use
    (for a library object without a file, the default library), then the
    system loader's search path."""
    yield os.path.join(_PACKAGE, LOOPS_FILE)
    if library_path is None:
        try:
            library_path = default_library().path
        except OSError:
            return  # no library beside which to look
    if os.sep in library_path:
        yield os.path.join(os.path.dirname(os.path.realpath(library_path)), LOOPS_FILE)


_found = {}
_lock = threading.Lock()


def loop_library(library_path):
    """The loop library for the plovrin library at `library_path` (None: a
    library object without a file), loaded once per path."""
    found = _found.get(library_path)
    if found is not None:
        return found
    with _lock:
        if library_path in _found:
            return _found[library_path]
        places = list(_candidates(library_path))
        for candidate in places:
            if os.path.exists(candidate):
                loaded = LoopLibrary(candidate)
                break
        else:
            try:
                loaded = LoopLibrary(LOOPS_FILE)
            except OSError as error:
                raise OSError("cannot find the plovrin loop library %s beside the package or the library (%s) or "
                              "on the system loader's search path: %s"
                              % (LOOPS_FILE, ", ".join(dict.fromkeys(map(os.path.dirname, places))), error)) from None
        _found[library_path] = loaded
        return loaded
