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


# Values looked at in one block: the block and its masks stay in the
# core's cache, and a row-major matrix is read as it lies, row after row,
# not once per column.
_BLOCK_VALUES = 1 << 15


def warn_about_binary_values(matrix, codes, names):
    columns = [j for j, code in enumerate(codes) if is_binary(code)]
    if not columns:
        return
    counts = np.zeros(len(columns), dtype=np.int64)
    # Rows that lie whole in memory are looked at whole (a gather of some
    # of their values costs more than the test of all of them).
    whole_rows = matrix.strides[1] == matrix.itemsize
    rows = max(1, _BLOCK_VALUES // (matrix.shape[1] if whole_rows else len(columns)))
    for first in range(0, matrix.shape[0], rows):
        block = matrix[first : first + rows]
        if not whole_rows:
            block = block[:, columns]
        other = ~((block == 0) | (block == 1) | np.isnan(block))
        counts += np.count_nonzero(other[:, columns] if whole_rows else other, axis=0)
    for j, count in zip(columns, counts.tolist()):
        if count:
            warn(
                "column %r (%s): %d value%s neither 0 nor 1; a pair holding one takes no part in this variable"
                % (names[j], kind_name(codes[j]), count, " is" if count == 1 else "s are"),
                BinaryValueWarning,
            )
