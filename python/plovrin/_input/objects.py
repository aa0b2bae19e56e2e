"""Cells held as Python objects (lists of rows, object arrays, pandas object
columns) read a whole column at a time.

Each step is one pass that numpy or pandas makes in compiled code, never a
Python loop over the cells: the census of the types present, the missing
cells, the conversion of each type's cells, the exactness check of the
integers. Columns that may hold text are factorised, so that their rules
apply once per distinct value: by pandas' hash table where pandas is loaded,
else by numpy's sort, which give the same codes.

Missing cells are None, NaN and, where pandas is loaded, what `pandas.isna`
calls missing (pd.NA, NaT).

A refusal names the earliest cell at fault. The readers here raise CellError
with a position among the cells they were given and a function that words
the refusal for the cell's name; the column's reader names the cell.
"""

import itertools
import sys

import numpy as np

from .exact import EXACT_INTEGERS, exact_double, is_real_type, refusal


class CellError(Exception):
    """A refusal at `position` among some cells; `error(where)` is the
    exception to raise, given the cell's name `where`."""

    def __init__(self, position, error):
        super().__init__(position)
        self.position, self.error = position, error

    def at(self, positions):
        """The same refusal at the position of a larger array that
        `positions` maps this one's position to."""
        return CellError(int(positions[self.position]), self.error)


def earliest(errors):
    """Raises the CellError of the earliest cell among `errors`, if any."""
    if errors:
        raise min(errors, key=lambda e: e.position)


def not_real(value):
    return lambda where: TypeError("%s: %r is not a real number" % (where, value))


def _pandas():
    return sys.modules.get("pandas")


# The type of each cell, as an object array (np.array of a list of types
# would look into each type for a sequence, a hundred times slower).
_type_of = np.frompyfunc(type, 1, 1)


class Census:
    """The types of some cells and which of them are missing."""

    def __init__(self, cells):
        self.cells = cells
        types = set(map(type, cells))
        pandas = _pandas()
        pandas_missing = () if pandas is None else (type(pandas.NA), type(pandas.NaT))
        self.present = [t for t in types if t is not type(None) and t not in pandas_missing]
        if any(t in pandas_missing for t in types):
            self.missing = np.asarray(pandas.isna(cells), dtype=bool)
            return
        self.missing = np.zeros(cells.shape[0], dtype=bool)
        if type(None) in types:
            self.missing |= np.equal(cells, None)
        if any(issubclass(t, (float, np.floating)) for t in self.present):
            # NaN is the one value unequal to itself.
            self.missing |= np.not_equal(cells, cells)

    def groups(self):
        """(type, positions) of the cells that are not missing, one group per
        type; positions None stands for every cell."""
        if not self.present:
            return []
        if len(self.present) == 1:
            return [(self.present[0], np.flatnonzero(~self.missing) if self.missing.any() else None)]
        each = _type_of(self.cells)
        return [(t, np.flatnonzero(np.equal(each, _boxed(t)) & ~self.missing)) for t in self.present]


def _boxed(value):
    """`value` as a 0-d object array: numpy compares a bare numpy type as a
    dtype, not as an object."""
    box = np.empty((), dtype=object)
    box[()] = value
    return box


def text_mask(values):
    """Which of `values` (a 1-D object array) are text."""
    return np.fromiter(map(isinstance, values, itertools.repeat(str)), dtype=bool, count=values.shape[0])


def numbers(cells, text):
    """float64 values of object cells holding numbers, bools and missing
    values (NaN). The text cells go to `text(texts)`, which reads them all
    as missing or raises CellError. Raises CellError."""
    census = Census(cells)
    out = np.full(cells.shape[0], np.nan)
    errors = []
    for t, positions in census.groups():
        values = cells if positions is None else cells[positions]
        try:
            if issubclass(t, str):
                text(values)
                continue
            if not is_real_type(t):
                raise CellError(0, not_real(values[0]))
            converted = _real(values, t)
        except CellError as found:
            errors.append(found if positions is None else found.at(positions))
            continue
        if positions is None:
            out = converted
        else:
            out[positions] = converted
    earliest(errors)
    return out


def _real(values, t):
    """float64 of an object array of real numbers, all of type `t`."""
    if issubclass(t, (bool, np.bool_, float)) or (issubclass(t, np.floating) and np.dtype(t).itemsize <= 8):
        # Every one has its double.
        return values.astype(np.float64)
    if issubclass(t, int):
        # Python integers compare exactly with one another: only those beyond
        # 2**53 in magnitude need the exact test.
        near = (values <= EXACT_INTEGERS) & (values >= -EXACT_INTEGERS)
        if near.all():
            return values.astype(np.float64)
        out = np.empty(values.shape[0])
        out[near] = values[near].astype(np.float64)
        far = np.flatnonzero(~near)
    else:
        # numpy integers, long doubles, fractions: rare in object cells.
        out = np.empty(values.shape[0])
        far = range(values.shape[0])
    for k in far:
        try:
            out[k] = exact_double(values[k], "")
        except ValueError:
            raise CellError(int(k), _refusal_of(values[k])) from None
    return out


def _refusal_of(value):
    try:
        becomes = float(value)
    except OverflowError:
        becomes = None
    return lambda where: refusal(where, value, becomes)


def factorize(cells):
    """(codes, uniques) of a 1-D object array: codes from 0 in order of first
    appearance, -1 for a missing cell, and uniques the first cell of each
    code, as an object array. Cells that are equal in Python (1, 1.0 and
    True) share a code. Raises CellError for a cell that pandas cannot hash
    or, without pandas, that is neither text nor a real number."""
    pandas = _pandas()
    if pandas is not None:
        try:
            codes, uniques = pandas.factorize(cells)
        except TypeError:  # an unhashable cell, found below
            pass
        else:
            return codes, np.asarray(uniques, dtype=object)
    return _factorize_sorted(cells)


def _factorize_sorted(cells):
    """factorize by numpy's sort: text and numbers apart (no text equals a
    number), merged in order of first appearance."""
    census = Census(cells)
    for t, positions in census.groups():
        if not issubclass(t, str) and not is_real_type(t):
            first = 0 if positions is None else int(positions[0])
            raise CellError(first, not_real(cells[first]))
    has_text = any(issubclass(t, str) for t in census.present)
    text = text_mask(cells) if has_text else np.zeros(cells.shape[0], dtype=bool)
    parts = []
    for part in (text & ~census.missing, ~text & ~census.missing):
        positions = np.flatnonzero(part)
        if positions.size:
            # A stable sort: return_index gives each value's first cell.
            _, first, inverse = np.unique(cells[positions], return_index=True, return_inverse=True)
            parts.append((positions, positions[first], inverse))
    codes = np.full(cells.shape[0], -1, dtype=np.intp)
    if not parts:
        return codes, np.empty(0, dtype=object)
    firsts = np.concatenate([first for _, first, _ in parts])
    order = np.argsort(firsts, kind="stable")
    renumber = np.empty(order.shape[0], dtype=np.intp)
    renumber[order] = np.arange(order.shape[0])
    offset = 0
    for positions, first, inverse in parts:
        codes[positions] = renumber[inverse + offset]
        offset += first.shape[0]
    return codes, cells[firsts[order]]


def take(per_code, codes):
    """The value `per_code[code]` of each cell, NaN where the code is -1."""
    lookup = np.empty(per_code.shape[0] + 1)
    lookup[:-1] = per_code
    lookup[-1] = np.nan
    return np.take(lookup, codes)


def first_cell(codes, code):
    """The position of the first cell with `code`."""
    return int(np.argmax(codes == code))
