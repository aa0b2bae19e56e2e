"""Numbers handed to the library as its own types, exactly or not at all.

The library computes with doubles and 32-bit type codes. A value that would
change on the way (an integer above 2**53 that is not a double, a long double
with more precision or range, a type code beyond 32 bits) is refused rather
than rounded, so a result never silently describes other data than the
caller's.

Arrays are checked whole: a fast test of the range where every value is
exact (integers up to 2**53 in magnitude), and only beyond it the exact
test, a conversion back, which finds the first cell that would change.
"""

import numbers

import numpy as np

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

# Every integer of at most this magnitude is a double.
EXACT_INTEGERS = 2**53

ON_PURPOSE = "to accept the rounding, convert on purpose first, e.g. np.asarray(x, dtype=np.float64)"


def refusal(where, value, becomes=None):
    became = "" if becomes is None else " (it would become %r)" % (becomes,)
    return ValueError("%s: %s has no exact double%s; %s" % (where, value, became, ON_PURPOSE))


def exact_double(value, where):
    """The double of one real number, refusing one that has no exact double.
    NaN converts to NaN (its payload, where it has one, kept)."""
    if isinstance(value, (bool, np.bool_)):
        return float(value)
    try:
        converted = float(value)
    except OverflowError:
        raise refusal(where, value) from None
    if isinstance(value, (int, np.integer)):
        # Compared as integers: numpy compares its integers with a float as doubles.
        exact = converted not in (np.inf, -np.inf) and int(converted) == int(value)
    else:
        exact = converted == value or value != value
    if not exact:
        raise refusal(where, value, converted)
    return converted


def exact_doubles(array, where, order="K"):
    """A float64 array with the values of a real-valued array, refusing any
    value that does not convert exactly; masked cells become NaN.
    `where(index)` names a cell by its index tuple. `order` is numpy's."""
    if np.ma.isMaskedArray(array):
        mask = np.ma.getmaskarray(array)
        data = np.ma.getdata(array)
        converted = _exact_doubles(np.where(mask, np.zeros((), data.dtype), data), where, order)
        converted[mask] = np.nan
        return converted
    return _exact_doubles(array, where, order)


def _exact_doubles(array, where, order):
    kind, size = array.dtype.kind, array.dtype.itemsize
    if kind == "b" or (kind in "iu" and size <= 4) or (kind == "f" and size <= 8) or not array.size:
        return array.astype(np.float64, order=order, copy=False)
    if kind in "iu":
        # The usual case, integers of at most 2**53, in two reductions; both
        # bounds in the array's own type, compared exactly.
        bound = array.dtype.type(EXACT_INTEGERS)
        if array.max() <= bound and (kind == "u" or array.min() >= -bound):
            return array.astype(np.float64, order=order)
    with np.errstate(over="ignore"):  # an overflow is found below and refused
        converted = array.astype(np.float64, order=order)
    if kind == "f":
        # NaN converts to NaN; every other long double must come back the same.
        lossy = (converted.astype(array.dtype) != array) & (array == array)
    else:
        # A 64-bit integer rounds to at most 2**63 or 2**64, which do not
        # convert back; they are lossy by definition.
        limit = 2.0**63 if kind == "i" else 2.0**64
        beyond = converted >= limit
        back = np.where(beyond, 0.0, converted).astype(array.dtype)
        lossy = beyond | (back != array)
    if lossy.any():
        first = tuple(int(i) for i in np.argwhere(lossy)[0])
        raise refusal(where(first), array[first], float(converted[first]))
    return converted


def is_real_type(t):
    """Whether values of type `t` are real numbers (bools are 1 and 0)."""
    return issubclass(t, (numbers.Real, np.bool_))


def exact_int32(value, where):
    """A type code as a 32-bit integer: an integer in range, never a bool."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError("%s: a type is a name or an integer code, not %r" % (where, value))
    if not INT32_MIN <= value <= INT32_MAX:
        raise ValueError("%s: type code %d does not fit in 32 bits" % (where, value))
    return int(value)
