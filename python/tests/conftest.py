import os
import sys

# The package from this source tree; the library from PLOVRIN_LIBRARY (the
# test leg points it at the build, with the loop library beside it). This
# folder too, for helpers.py, which the tests in its subfolders import.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, ".."), here]
