"""A warning for binary columns holding values other than 0 and 1.

Such a value makes every pair it is in drop out of that variable without a
word from the library; a column coded 1/2 takes no part at all. The warning
comes once per column and call, with a count, through Python's warnings (so
it reaches standard error and can be filtered); results are unchanged.
"""

import os
import sys
import warnings

import numpy as np

from .._codes import is_binary
from .variable_types import kind_name

# Every module of the package lies below this folder.
_PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + os.sep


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


def _callers_level():
    """The stack level of the first caller outside this package."""
    level, frame = 1, sys._getframe(1)
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(_PACKAGE):
        level, frame = level + 1, frame.f_back
    return level


def warn_about_binary_values(matrix, codes, names):
    for j, code in enumerate(codes):
        if not is_binary(code):
            continue
        column = matrix[:, j]
        count = int(np.count_nonzero(~((column == 0) | (column == 1) | np.isnan(column))))
        if count:
            warnings.warn(
                "column %r (%s): %d value%s neither 0 nor 1; a pair holding one takes no part in this variable"
                % (names[j], kind_name(code), count, " is" if count == 1 else "s are"),
                BinaryValueWarning,
                stacklevel=_callers_level(),
            )
