"""Finding and loading the plovrin library, and the `library=` argument."""

import ctypes
import os
import threading

_MODULE_NAMES = ("libplovrin.so", "libplovrin.so.1")


class Library:
    """The plovrin library loaded from one file, with its routine cldaisy_."""

    def __init__(self, path):
        # CDLL, not PyDLL: the interpreter lock is released during each call.
        self._dll = ctypes.CDLL(path)
        self.path = path
        routine = self._dll.cldaisy_
        routine.argtypes = [ctypes.c_void_p] * 11
        routine.restype = None
        self._routine = routine
        # Where the routine is: the package's native loops call it there.
        self.address = ctypes.cast(routine, ctypes.c_void_p).value

    def cldaisy(self, *addresses):
        """Calls cldaisy_ with eleven addresses (integers or None)."""
        self._routine(*addresses)


def load_library(path=None):
    """Loads the library: from `path` when given, else from the file named by
    the environment variable PLOVRIN_LIBRARY, else from next to this package,
    else by module name through the system loader's search path."""
    if path is not None:
        return Library(os.fspath(path))
    from_environment = os.environ.get("PLOVRIN_LIBRARY")
    if from_environment:
        return Library(from_environment)
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _MODULE_NAMES:
        beside = os.path.join(here, name)
        if os.path.exists(beside):
            return Library(beside)
    errors = []
    for name in _MODULE_NAMES:
        try:
            return Library(name)
        except OSError as error:
            errors.append(str(error))
    raise OSError(
        "cannot find the plovrin library next to the package (%s), through PLOVRIN_LIBRARY "
        "or on the system loader's search path: %s" % (here, "; ".join(errors))
    )


_default_library = None
_default_lock = threading.Lock()


def default_library():
    """The library every call uses unless it is given one, loaded once."""
    global _default_library
    with _default_lock:
        if _default_library is None:
            _default_library = load_library()
        return _default_library


def resolve_library(library):
    """The `library=` argument as a Library: None for the default one, a path
    (str or os.PathLike) to load, or a Library (anything with `cldaisy`)."""
    if library is None:
        return default_library()
    if isinstance(library, (str, os.PathLike)):
        return load_library(library)
    if not callable(getattr(library, "cldaisy", None)):
        raise TypeError("library must be a Library or the path of one, not %r" % (library,))
    return library
