"""Finding and loading the plovrin library, and the `library=` argument."""

import ctypes
import os
import threading

from ._version import LIBRARY_FILE, LINKER_NAME

_MODULE_NAMES = (LINKER_NAME, LIBRARY_FILE)


class Library:
    """The plovrin library loaded from one file, with its routine cldaisy_.

    Every function of the package takes one as ``library=``; without it they
    use `default_library`.

    Parameters
    ----------
    path : str
        The library's file, or a name for the system loader to search for.

    Attributes
    ----------
    path : str
        The file as given.
    address : int
        Where the routine cldaisy_ is in memory; the loop library calls it
        there.

    Raises
    ------
    OSError
        The file cannot be loaded.
    AttributeError
        The file exports no cldaisy_.

    Examples
    --------
    >>> import plovrin
    >>> library = plovrin.Library(plovrin.default_library().path)
    >>> plovrin.dissimilarity([[0, 0], [3, 4]], library=library).tolist()
    [5.0]
    """

    def __init__(self, path):
        # CDLL, not PyDLL: the interpreter lock is released during each call.
        self._dll = ctypes.CDLL(path)
        self.path = path
        routine = self._dll.cldaisy_
        routine.argtypes = [ctypes.c_void_p] * 11
        routine.restype = None
        self._routine = routine
        self.address = ctypes.cast(routine, ctypes.c_void_p).value

    def cldaisy(self, *addresses):
        """Calls cldaisy_ with its eleven arguments.

        Parameters
        ----------
        *addresses : int or None
            The eleven addresses, in the routine's order; None is a null
            pointer.
        """
        self._routine(*addresses)


def load_library(path=None):
    """Loads the library.

    Parameters
    ----------
    path : str or os.PathLike, optional
        The library's file. Without it: the file named by the environment
        variable PLOVRIN_LIBRARY, else the one next to this package, else the
        library by name through the system loader's search path.

    Returns
    -------
    Library

    Raises
    ------
    OSError
        The library is found nowhere, or the file cannot be loaded.

    Examples
    --------
    >>> import plovrin
    >>> library = plovrin.load_library()
    >>> library.path == plovrin.default_library().path
    True
    """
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
    """The library that every call uses unless it is given one.

    Returns
    -------
    Library
        Loaded by `load_library()` the first time it is asked for, the same
        one afterwards.

    Raises
    ------
    OSError
        As `load_library` does.

    Examples
    --------
    >>> import plovrin
    >>> plovrin.default_library() is plovrin.default_library()
    True
    """
    global _default_library
    if _default_library is not None:
        return _default_library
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
