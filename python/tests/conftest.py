import os
import sys

# The package from this source tree; the library from PLOVRIN_LIBRARY (the
# test leg points it at the build). This folder too, for helpers.py, which
# the tests in its subfolders import.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, ".."), here]

import plovrin._loops  # noqa: E402 (after the path to the package)
import pytest  # noqa: E402


@pytest.fixture(params=["native", "python"])
def loops(request, monkeypatch):
    """Runs a test on the package's native loops, and again on its Python loops."""
    if request.param == "python":
        monkeypatch.setattr(plovrin._loops, "find", lambda library, matrix: plovrin._loops.in_python)
    return request.param
