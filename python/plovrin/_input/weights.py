"""The `weights` argument: one weight per variable, as numbers or by column name.

The library takes any weight. A negative one can make a real result equal
the undefined marker -1.0, and a NaN or infinite one makes results NaN, so
they are refused unless the caller asks for the library's raw behaviour.
"""

import numpy as np

from . import by_name
from .exact import exact_doubles


def _as_array(weights):
    if isinstance(weights, (str, bytes)):
        raise TypeError("weights must be real numbers, not a string")
    if isinstance(weights, np.ndarray):
        array = weights
    else:
        # Any iterable, a generator included.
        array = np.asarray(weights if hasattr(weights, "__len__") else list(weights))
    if array.dtype.kind not in "biuf":
        raise TypeError("weights must be real numbers, not %s" % array.dtype)
    return array


def column_weights(weights, names, check=True):
    """float64 weights, one per column (all 1 by default); weights by name
    set the columns they name, the others weigh 1."""
    nvar = len(names)
    if weights is None:
        return np.ones(nvar, dtype=np.float64)
    if by_name.is_by_name(weights):
        w = np.ones(nvar, dtype=np.float64)
        for j, value in by_name.entries(weights, names, "weights"):
            w[j] = exact_doubles(_as_array([value]), lambda i, j=j: "weights[%r]" % (names[j],))[0]
    else:
        array = _as_array(weights)
        if array.ndim != 1 or array.shape[0] != nvar:
            raise ValueError(
                "weights must be 1-D with one entry per variable (%d), not of shape %s" % (nvar, array.shape)
            )
        w = np.ascontiguousarray(exact_doubles(array, lambda i: "weights[%d]" % i[0]), dtype=np.float64)
    if check:
        bad = ~(w >= 0) | np.isinf(w)
        if bad.any():
            j = int(np.argmax(bad))
            raise ValueError(
                "the weight of column %r is %r: negative, NaN and infinite weights are refused, since "
                "they can make a result equal the undefined marker -1 or NaN; pass check_weights=False "
                "for the library's raw behaviour" % (names[j], float(w[j]))
            )
    return w
