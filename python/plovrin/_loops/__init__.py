"""The loops of library calls behind `dissimilarity` and `pairwise`, and the
threads that run them.

What to compute is planned by the callers (pieces of rows for one against
all, groups of reference rows and tiles for every pair, the layout of the
results); the loops copy the rows behind each reference row and make the
calls. They come in two forms that make the same copies and calls, so the
bits are the same either way:

- native: python/native/row_loops.c, reached through its ctypes binding in
  native.py. A thread hands it a whole share of its work and leaves the
  interpreter lock once for the share, not once per call.
- in_python: the same loops in Python, for where the native ones cannot run
  (see `find`). Each call takes the interpreter lock again when it returns,
  so they share the work among threads differently.

threads.py holds the package's threads, which both forms run on.
"""

from . import in_python, native


def find(library, matrix):
    """The loops for calls of `library` on `matrix`: the native ones where
    they are found and can read the matrix, else the Python ones."""
    return native.find(library, matrix) or in_python
