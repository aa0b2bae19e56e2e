"""The package's version, read from the repository's VERSION file: the build
ships a copy beside this module; from the source tree the file is read where
it lives."""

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
