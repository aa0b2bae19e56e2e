"""Results that are the undefined marker -1: counted, and NaN on request.

The library writes -1 where no dissimilarity can be formed: with no
variables, or in mixed mode where the weights of the variables taking part
in a comparison sum to 0.5 or less. Weights are not scale-free, so small
weights make every result undefined, and -1 looks like a number to whatever
reads it next (scipy's linkage merges at height -1). Every call says how
many of its results are the marker (UndefinedResultWarning), and
`undefined="nan"` makes them NaN.

The results are looked at only where the marker can occur. With weights
that are all at least 0, the weight sum of every comparison is at least the
sum, in column order, of the weights of the nominal and quantitative
columns, which always take part (adding a weight of at least 0 to a double
never makes it smaller, in any rounding): when that sum exceeds 0.5, no
result is the marker.
"""

import numpy as np

from ._codes import NOMINAL, UNDEFINED
from ._warnings import UndefinedResultWarning, warn

CHOICES = ("marker", "nan")


def choice(undefined):
    """The `undefined` argument, checked."""
    if not isinstance(undefined, str) or undefined not in CHOICES:
        raise ValueError('undefined must be "marker" (keep -1) or "nan", not %r' % (undefined,))
    return undefined


def possible(matrix, arguments):
    """Whether a result of calls on `matrix` with `arguments` may be the marker."""
    if matrix.shape[1] == 0:
        return True
    if arguments.codes is None:
        # Distances are at least 0, or NaN.
        return False
    weights = arguments.weights
    if not (weights >= 0).all():
        return True
    always = 0.0
    for w in weights[arguments.codes >= NOMINAL].tolist():
        always += w
    return not always > 0.5


def _reason(matrix):
    if matrix.shape[1] == 0:
        return "the data has no variables"
    return "the weights of the variables that take part sum to 0.5 or less there (weights are not scale-free)"


def look(values, matrix, arguments, undefined, copies=1):
    """Counts the results `values` that are the marker, warns with the count
    and, for undefined="nan", makes them NaN in place. `values` holds each
    result `copies` times (twice in a square matrix, whose diagonal holds
    none)."""
    if not values.size or not possible(matrix, arguments):
        return values
    marked = values == UNDEFINED
    count = int(np.count_nonzero(marked))
    if not count:
        return values
    nobs = matrix.shape[0]
    total = values.size if copies == 1 else nobs * (nobs - 1) // 2
    if undefined == "nan":
        values[marked] = np.nan
        said = "are undefined and made NaN: %s" % _reason(matrix)
    else:
        said = 'are the undefined marker -1: %s; undefined="nan" makes them NaN' % _reason(matrix)
    warn("%d of %d results %s" % (count // copies, total, said), UndefinedResultWarning)
    return values


def left_out(count, total, matrix):
    """Warns that `count` of `total` results were left out for being the marker."""
    if count:
        warn("%d of %d results are the undefined marker -1 and were left out: %s" % (count, total, _reason(matrix)),
             UndefinedResultWarning)
