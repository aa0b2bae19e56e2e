"""Dissimilarities between observations of a data set, computed by the plovrin library.

A ctypes binding of the library. Rows are observations and columns
variables; every result holds the bits the library computes, -1.0 where no
dissimilarity can be formed. Calls release the interpreter lock, and
`threads=` shares one computation among threads. A `Table` converts data
once for many calls.

>>> import plovrin
>>> X = [[0, 0], [3, 4], [1, 1]]
>>> plovrin.dissimilarity(X).tolist()                      # Euclidean, to row 0
[5.0, 1.4142135623730951]
>>> plovrin.dissimilarity(X, metric="manhattan").tolist()
[7.0, 2.0]
>>> plovrin.dissimilarity(X, types=["nominal", "quant"], weights=[1, 0.5]).tolist()
[2.0, 1.0]
>>> plovrin.nearest(X, 1).rows.tolist()                     # the row nearest to row 0
[2]
>>> plovrin.pairwise(X, "manhattan").tolist()              # every pair, in pdist's layout
[7.0, 2.0, 5.0]
>>> table = plovrin.Table(X, "manhattan")                   # converted once
>>> table.dissimilarity(reference=1).tolist()
[7.0, 5.0]
>>> plovrin.dissimilarity_to(X, [[0, 1]], "manhattan").tolist()  # rows from outside
[[1.0, 6.0, 1.0]]

`plovrin.dask` runs the same calls on the blocks of a Dask array or
DataFrame.
"""

from ._functions import against, dissimilarity, dissimilarity_to, nearest, nearest_to, pairwise, reference_row
from ._input.text_cells import NA_VALUES
from ._input.variable_types import TYPE_CODES
from ._library import Library, default_library, load_library
from ._nearest import Nearest, NearestTo
from ._table import Table
from ._version import __version__  # noqa: F401 (public, as every package's is)
from ._warnings import BinaryValueWarning, UndefinedResultWarning

__all__ = [
    "BinaryValueWarning",
    "Library",
    "NA_VALUES",
    "Nearest",
    "NearestTo",
    "TYPE_CODES",
    "Table",
    "UndefinedResultWarning",
    "against",
    "default_library",
    "dissimilarity",
    "dissimilarity_to",
    "load_library",
    "nearest",
    "nearest_to",
    "pairwise",
    "reference_row",
]
