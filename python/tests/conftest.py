import os
import sys

# The package from this source tree; the library from PLOVRIN_LIBRARY (the
# test leg points it at the build).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import plovrin.row_loops  # noqa: E402 (after the path to the package)
import pytest  # noqa: E402


@pytest.fixture(params=["native", "python"])
def loops(request, monkeypatch):
    """Runs a test on the package's native loops, and again on its Python loops."""
    if request.param == "python":
        monkeypatch.setattr(plovrin.row_loops, "find", lambda library, matrix: None)
    return request.param
