"""Dissimilarities between the first observation of a data set and every other one.

A ctypes binding of the plovrin library::

    import numpy as np, plovrin
    X = np.array([[0, 0], [3, 4], [1, 1]])
    plovrin.dissimilarity(X)                       # Euclidean: [5., 1.41421356]
    plovrin.dissimilarity(X, metric="manhattan")   # [7., 2.]
    plovrin.dissimilarity(X, types=["sym", "quant"], weights=[1, 0.5])

Rows are observations and columns variables. The result holds, for rows 2
to n, the dissimilarity to row 1, bit for bit as the library computes it,
-1.0 where none can be formed. Calls release the GIL.
"""

import ctypes

import numpy as np

from .library import Library, default_library, load_library

__all__ = ["Library", "dissimilarity", "load_library", "TYPE_CODES"]
from ._version import __version__

#: Type names and the library's type codes (integers are accepted as well:
#: 2 symmetric binary, 1, 0 and negative asymmetric binary, 3 nominal, 4 and
#: up quantitative).
TYPE_CODES = {"asym": 1, "sym": 2, "nominal": 3, "quant": 4}

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


def _numeric(array, what):
    if array.dtype.kind not in "biuf":
        raise TypeError("%s must be real numbers, not %s" % (what, array.dtype))


def _matrix(X):
    X = np.asarray(X)
    _numeric(X, "data")
    if X.ndim != 2:
        raise ValueError("data must be 2-D (observations by variables), not %d-D" % X.ndim)
    nobs, nvar = X.shape
    if nobs > _INT32_MAX or nvar > _INT32_MAX:
        raise ValueError(
            "data has %d observations and %d variables; each count must be at most %d"
            % (nobs, nvar, _INT32_MAX)
        )
    # A Fortran-ordered float64 array in native byte order is used as it is.
    return np.asfortranarray(X, dtype=np.float64)


def _type_codes(types, nvar):
    if isinstance(types, (str, bytes)):
        raise TypeError("types must be a sequence with one entry per variable, not a string")
    codes = []
    for entry in types:
        if isinstance(entry, str):
            if entry not in TYPE_CODES:
                raise ValueError(
                    "unknown type %r (asym, sym, nominal, quant or an integer code)" % entry
                )
            codes.append(TYPE_CODES[entry])
        elif isinstance(entry, (int, np.integer)) and not isinstance(entry, (bool, np.bool_)):
            if not _INT32_MIN <= entry <= _INT32_MAX:
                raise ValueError("type code %d does not fit in 32 bits" % entry)
            codes.append(int(entry))
        else:
            raise TypeError("a type is a name or an integer code, not %r" % (entry,))
    if len(codes) != nvar:
        raise ValueError("types has %d entries but the data has %d variables" % (len(codes), nvar))
    return np.array(codes, dtype=np.int32)


def _weights(weights, nvar):
    if weights is None:
        return np.ones(nvar, dtype=np.float64)
    w = np.asarray(weights)
    _numeric(w, "weights")
    if w.ndim != 1 or w.shape[0] != nvar:
        raise ValueError(
            "weights must be 1-D with one entry per variable (%d), not of shape %s" % (nvar, w.shape)
        )
    return np.ascontiguousarray(w, dtype=np.float64)


def dissimilarity(X, metric=None, *, types=None, weights=None, library=None):
    """Dissimilarity of every observation (row) of X after the first to the first.

    Metric mode (no `types`): `metric` is "euclidean" (the default) or
    "manhattan". Mixed mode: `types` gives one type per variable, a name from
    TYPE_CODES or an integer code, and `weights` one weight per variable
    (default all 1). Returns a float64 array of max(n - 1, 0) values.
    """
    X = _matrix(X)
    nobs, nvar = X.shape
    if types is None:
        if weights is not None:
            raise ValueError("weights apply to mixed mode only: give types as well")
        if metric is None or metric == "euclidean":
            selector = 1
        elif metric == "manhattan":
            selector = 2
        else:
            raise ValueError("unknown metric %r (euclidean or manhattan)" % (metric,))
        mode, codes, w = 0, None, None
    else:
        if metric is not None:
            raise ValueError("metric applies to metric mode only, not with types")
        selector = 0
        mode = 1
        codes = _type_codes(types, nvar)
        w = _weights(weights, nvar)

    lib = library if library is not None else default_library()
    out = np.empty(max(nobs - 1, 0), dtype=np.float64)
    counts = (ctypes.c_int32 * 4)(nobs, nvar, mode, selector)
    base = ctypes.addressof(counts)
    size = ctypes.sizeof(ctypes.c_int32)
    lib.cldaisy(
        base,
        base + size,
        X.ctypes.data,
        None,
        None if w is None else w.ctypes.data,
        None,
        base + 2 * size,
        None if codes is None else codes.ctypes.data,
        base + 3 * size,
        None,
        out.ctypes.data,
    )
    return out
