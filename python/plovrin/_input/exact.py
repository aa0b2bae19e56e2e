"""Numbers handed to the library as its own types, exactly or not at all.

The library computes with doubles and 32-bit type codes. A value that would
change on the way (an integer above 2**53 that is not a double, a long double
with more precision or range, a type code beyond 32 bits) is refused rather
than rounded, so a result never silently describes other data than the
caller's.
"""

import numbers

import numpy as np

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

ON_PURPOSE = "to accept the rounding, convert on purpose first, e.g. np.asarray(x, dtype=np.float64)"


def is_missing(value):
    """None and NaN are missing values."""
    return value is None or (isinstance(value, numbers.Real) and value != value)


def exact_double(value, where):
    """The double of a real number, refusing one that has no exact double."""
    if isinstance(value, (bool, np.bool_)):
        return float(value)
    try:
        converted = float(value)
    except OverflowError:
        converted = None
    # NaN converts to NaN (its payload is not a double's to keep).
    if converted is None or (converted != value and value == value):
        raise ValueError("%s: %s has no exact double; %s" % (where, value, ON_PURPOSE))
    return converted


def exact_doubles(array, where):
    """A float64 array with the values of a real-valued array, refusing any
    value that does not convert exactly; masked cells become NaN.
    `where(index)` names a cell."""
    if np.ma.isMaskedArray(array):
        mask = np.ma.getmaskarray(array)
        data = np.ma.getdata(array)
        converted = np.array(_exact_doubles(np.where(mask, np.zeros((), data.dtype), data), where))
        converted[mask] = np.nan
        return converted
    return _exact_doubles(array, where)


def _exact_doubles(array, where):
    kind, size = array.dtype.kind, array.dtype.itemsize
    if kind == "b" or (kind in "iu" and size <= 4) or (kind == "f" and size <= 8):
        return array.astype(np.float64, copy=False)
    with np.errstate(over="ignore"):  # an overflow is found below and refused
        converted = array.astype(np.float64)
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
        raise ValueError(
            "%s: %s has no exact double (it would become %r); %s"
            % (where(first), array[first], float(converted[first]), ON_PURPOSE)
        )
    return converted


def exact_int32(value, where):
    """A type code as a 32-bit integer: an integer in range, never a bool."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError("%s: a type is a name or an integer code, not %r" % (where, value))
    if not INT32_MIN <= value <= INT32_MAX:
        raise ValueError("%s: type code %d does not fit in 32 bits" % (where, value))
    return int(value)
