"""One library call: a matrix's address and row count in, results out.

A call reads the matrix and the table's Arguments; a table hands both to
the loops as `table.matrix` and `table.arguments`. Each Caller keeps its own
storage for the counts and selectors, so threads with a Caller each can
call side by side over shared inputs.
"""

import ctypes
from typing import NamedTuple, Optional

import numpy as np

from ._library import resolve_library

_INT32 = ctypes.sizeof(ctypes.c_int32)
#: Bytes of one double: data, weights and results are doubles.
DOUBLE = ctypes.sizeof(ctypes.c_double)
# The positions among the routine's eleven arguments of the two addresses a
# loop sets for each call: the data and the results.
DATA, OUT = 2, 10


class Arguments(NamedTuple):
    """What every call on a table's matrix reads besides the matrix."""

    mode: int  # MIXED_MODE or METRIC_MODE
    selector: int  # metric mode: EUCLIDEAN or MANHATTAN
    codes: Optional[np.ndarray]  # int32 type codes, mixed mode only
    weights: Optional[np.ndarray]  # float64 weights, mixed mode only


class Caller:
    def __init__(self, table, library=None):
        self.library = resolve_library(library)
        given = table.arguments
        # nobs, nvar, mode, metric: the scalars the routine reads by address.
        self._scalars = (ctypes.c_int32 * 4)(0, table.matrix.shape[1], given.mode, given.selector)
        base = ctypes.addressof(self._scalars)
        self._given = given  # keeps the type codes and weights alive
        self._arguments = [
            base,
            base + _INT32,
            None,
            None,
            None if given.weights is None else given.weights.ctypes.data,
            None,
            base + 2 * _INT32,
            None if given.codes is None else given.codes.ctypes.data,
            base + 3 * _INT32,
            None,
            None,
        ]

    def __call__(self, data, nobs, out):
        """Calls the routine on `nobs` rows at address `data` (column-major,
        leading dimension `nobs`), writing nobs - 1 results at address `out`."""
        self._scalars[0] = nobs
        arguments = self._arguments
        arguments[DATA] = data
        arguments[OUT] = out
        self.library.cldaisy(*arguments)

    def fixed(self, data, nobs):
        """(routine, arguments) for many calls on the same `nobs` rows at
        address `data`: set arguments[OUT] to each call's output address and
        call routine(*arguments). For loops whose every step counts."""
        self._scalars[0] = nobs
        arguments = list(self._arguments)
        arguments[DATA] = data
        return self.library.cldaisy, arguments

    def fixed_arguments(self):
        """The eleven arguments, of which a loop sets the number of
        observations, the data and the results of each call."""
        return self._arguments
