"""Dissimilarities between observations of a data set, computed by the plovrin library.

A ctypes binding of the library::

    import numpy as np, plovrin
    X = np.array([[0, 0], [3, 4], [1, 1]])
    plovrin.dissimilarity(X)                       # Euclidean: [5., 1.41421356]
    plovrin.dissimilarity(X, metric="manhattan")   # [7., 2.]
    plovrin.dissimilarity(X, types=["sym", "quant"], weights=[1, 0.5])
    plovrin.nearest(X, 1)                          # the row nearest to row 0
    plovrin.pairwise(X)                            # every pair, in pdist's layout

Rows are observations and columns variables. Every result holds the bits the
library computes, -1.0 where no dissimilarity can be formed. Calls release the
interpreter lock; `threads=` shares one computation among threads.
"""

from .binary_warning import BinaryValueWarning
from .library import Library, default_library, load_library
from .nearest_rows import Nearest, nearest
from .one_against_all import against, dissimilarity, reference_row
from .pairs import pairwise
from .text_cells import NA_VALUES
from .variable_types import TYPE_CODES

__all__ = [
    "BinaryValueWarning",
    "Library",
    "NA_VALUES",
    "Nearest",
    "TYPE_CODES",
    "against",
    "default_library",
    "dissimilarity",
    "load_library",
    "nearest",
    "pairwise",
    "reference_row",
]
from ._version import __version__
