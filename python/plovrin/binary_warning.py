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

from .variable_types import is_binary, kind_name

_PACKAGE = os.path.dirname(os.path.abspath(__file__))


class BinaryValueWarning(UserWarning):
    """A binary column holds values that are neither 0 nor 1 (nor missing)."""


def _callers_level():
    """The stack level of the first caller outside this package."""
    level, frame = 1, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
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
