"""Checks of the arguments that choose rows and threads."""

import numbers

import numpy as np


def _count(value, name, least):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be an integer, not %r" % (name, value))
    if value < least:
        raise ValueError("%s must be at least %d, not %d" % (name, least, value))
    return int(value)


def thread_count(threads):
    return _count(threads, "threads", 1)


def row_count(k):
    return _count(k, "k", 1)


def reference_position(index, nobs, reference):
    """The position of the reference row among `nobs`: None is the first row;
    otherwise a position from 0, or a label of a data frame's `index`. A
    label that is not in the index raises KeyError, a position out of range
    IndexError, as indexing the data would."""
    if reference is None:
        return 0
    if index is not None:
        try:
            found = index.get_loc(reference)
        except KeyError:
            raise KeyError("reference %r is not a label of the data frame's index" % (reference,)) from None
        except TypeError:
            raise TypeError("reference %r is not a label of the data frame's index" % (reference,)) from None
        if not isinstance(found, (int, np.integer)):
            raise ValueError("reference %r labels more than one row of the data frame" % (reference,))
        return int(found)
    if isinstance(reference, (bool, np.bool_)) or not isinstance(reference, numbers.Integral):
        raise TypeError("reference must be a row position (an integer), not %r" % (reference,))
    if not 0 <= reference < nobs:
        raise IndexError("reference %d is not a row position of data with %d rows" % (reference, nobs))
    return int(reference)
