"""The package's warnings, and the line they point at.

Both say something the library cannot: it computes what it is given, and
its only sign of trouble is the undefined marker in a result. They come
through Python's warnings (shown on standard error by default, and
filterable by class) and point at the caller's line, not the package's.
"""

import os
import sys
import warnings

# Every module of the package lies below this folder.
_PACKAGE = os.path.dirname(os.path.abspath(__file__)) + os.sep


class BinaryValueWarning(UserWarning):
    """A binary column holds values that are neither 0 nor 1 (nor missing).

    A pair holding such a value takes no part in that variable; the results
    are the library's all the same. The warning comes once per column and
    call, with a count, through Python's warnings, which can filter it.

    Examples
    --------
    >>> import warnings, plovrin
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     plovrin.dissimilarity([[1, 0], [2, 1]], types=["sym", "quant"]).tolist()
    [1.0]
    >>> print(caught[0].message)
    column 0 (sym): 1 value is neither 0 nor 1; a pair holding one takes no part in this variable
    """


class UndefinedResultWarning(UserWarning):
    """Some results are the undefined marker -1: no dissimilarity could be
    formed for those pairs.

    In mixed mode a result is undefined where the weights of the variables
    that take part in a comparison sum to 0.5 or less: weights are not
    scale-free, so five weights of 0.1 make every result undefined. The
    warning comes once per call, with a count. ``undefined="nan"`` makes
    those results NaN instead, which scipy's ``linkage`` refuses rather
    than merging at height -1.

    Examples
    --------
    >>> import warnings, plovrin
    >>> X = [[0, 1], [0, 2], [1, 1]]
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     plovrin.dissimilarity(X, types=["nominal", "quant"], weights=[0.1, 0.1]).tolist()
    [-1.0, -1.0]
    >>> print(caught[0].message)  # doctest: +NORMALIZE_WHITESPACE
    2 of 2 results are the undefined marker -1: the weights of the variables that take part sum to 0.5 or
    less there (weights are not scale-free); undefined="nan" makes them NaN
    """


def _callers_level():
    """The stack level of the first caller outside this package."""
    level, frame = 1, sys._getframe(1)
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(_PACKAGE):
        level, frame = level + 1, frame.f_back
    return level


def warn(message, category):
    """Warns with `message`, pointing at the first caller outside the package."""
    warnings.warn(message, category, stacklevel=_callers_level())
