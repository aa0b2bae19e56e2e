import os
import sys

# The package from this source tree; the library from PLOVRIN_LIBRARY (the
# test leg points it at the build).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
