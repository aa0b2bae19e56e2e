"""The package's version and the names of the files that ship beside it.

The version is read from the repository's VERSION file: the build ships a
copy beside this module; from the source tree the file is read where it
lives. This module imports nothing of the package, so that setup.py can run
it by itself for the file names.
"""

import os


def _read():
    here = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(here, "VERSION"), os.path.join(here, "..", "..", "VERSION")):
        try:
            with open(path, encoding="ascii") as f:
                return f.read().strip()
        except FileNotFoundError:
            continue
    # A copy of the package made by hand, away from both places.
    return "0+unknown"


__version__ = _read()

#: The library as the package ships it, under its soname: the major version
#: is in the name.
LIBRARY_FILE = "libplovrin.so." + __version__.split(".")[0]
#: The name the build tree and a development install also give the library.
LINKER_NAME = "libplovrin.so"
#: The loop library the package calls the routine through (loops/ in the
#: repository), shipped beside the library.
LOOPS_FILE = "libplovrin_loops.so"
