"""The `weights` argument: one weight per variable, as numbers or by column.

The library takes any weight. A negative one can make a real result equal
the undefined marker -1.0, and a NaN or infinite one makes results NaN, so
they are refused unless the caller asks for the library's raw behaviour.
"""

from collections.abc import Mapping

import numpy as np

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
    """float64 weights, one per column (all 1 by default); a dict gives
    weights by column name, the columns it leaves out weigh 1."""
    nvar = len(names)
    if weights is None:
        return np.ones(nvar, dtype=np.float64)
    if isinstance(weights, Mapping):
        position = {name: j for j, name in enumerate(names)}
        w = np.ones(nvar, dtype=np.float64)
        for name, value in weights.items():
            if name not in position:
                raise KeyError("weights names column %r, which the data does not have" % (name,))
            w[position[name]] = exact_doubles(_as_array([value]), lambda i: "weights[%r]" % (name,))[0]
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
