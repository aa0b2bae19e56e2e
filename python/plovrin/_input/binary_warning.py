"""A warning for binary columns holding values other than 0 and 1.

Such a value makes every pair it is in drop out of that variable without a
word from the library; a column coded 1/2 takes no part at all. The warning
(BinaryValueWarning) comes once per column and call, with a count; results
are unchanged.
"""

import numpy as np

from .._codes import is_binary
from .._warnings import BinaryValueWarning, warn
from .variable_types import kind_name


def warn_about_binary_values(matrix, codes, names):
    for j, code in enumerate(codes):
        if not is_binary(code):
            continue
        column = matrix[:, j]
        count = int(np.count_nonzero(~((column == 0) | (column == 1) | np.isnan(column))))
        if count:
            warn(
                "column %r (%s): %d value%s neither 0 nor 1; a pair holding one takes no part in this variable"
                % (names[j], kind_name(code), count, " is" if count == 1 else "s are"),
                BinaryValueWarning,
            )
