"""One column read as doubles by the rules of its kind, whatever form it
comes in: numbers (an array, perhaps with a mask of missing cells), Python
objects, or pandas categories (codes and the categories' values, read once
each and taken by code).

A table keeps what it learnt of each column (Column): its kind and, for a
nominal column, its text levels or that it holds numbers, so that new rows
are read the same way: a text is the same level in both, and a text the
table does not have is a level of its own.
"""

from typing import Any, NamedTuple, Optional

import numpy as np

from .._codes import NOMINAL, is_binary
from .exact import exact_doubles
from .objects import CellError, earliest, factorize, first_cell, numbers, take, text_mask
from . import text_cells
from .text_cells import Levels, binary, missing_or_refused

METRIC_TEXT = "metric mode reads numbers; give types to read text as nominal or binary values"
QUANTITATIVE_TEXT = "a quantitative column holds numbers"


class Numbers(NamedTuple):
    values: np.ndarray  # 1-D, of a real dtype
    missing: Optional[np.ndarray] = None  # bool mask of missing cells


class Objects:
    """1-D cells of Python objects, factorised at most once."""

    def __init__(self, cells):
        self.cells = cells
        self._factorized = None

    def factorized(self):
        if self._factorized is None:
            self._factorized = factorize(self.cells)
        return self._factorized


class Categories(NamedTuple):
    codes: np.ndarray  # 1-D integers, -1 for a missing cell
    categories: np.ndarray  # 1-D objects, the value of each code


class Column(NamedTuple):
    """What a table keeps of one column."""

    name: Any
    kind: Any  # (type code, named binary values or None); None in metric mode
    levels: Optional[Levels] = None  # a nominal column of text
    numbers: bool = False  # a nominal column of numbers


def read(form, kind, where, missing, out, known=None):
    """Reads one column in `form` as `kind` into `out` (a float64 column of
    the matrix) and returns what the table keeps of it: (levels, numbers).
    `where(row)` names a cell, `missing` is the set of texts read as
    missing, and `known` is the table's Column when the rows are new rows
    of the table."""
    try:
        if isinstance(form, Numbers):
            out[...] = _numbers(form, kind, where, known)
            return None, is_nominal(kind)
        if isinstance(form, Categories):
            per, levels, holds = _category_values(form, kind, missing, known)
            out[...] = take(per, form.codes)
            return levels, holds
        if not _is_coded(kind):
            out[...] = numbers(form.cells, missing_or_refused(missing, _hint(kind)))
            return None, False
        codes, per, levels, holds = _by_code(form, kind, missing, known)
        out[...] = take(per, codes)
        return levels, holds
    except CellError as found:
        raise found.error(where(found.position)) from None


def is_nominal(kind):
    return kind is not None and kind[0] == NOMINAL


def _is_coded(kind):
    """Whether a column of `kind` is read a distinct value at a time (binary
    and nominal columns, which may hold text)."""
    return kind is not None and (is_binary(kind[0]) or kind[0] == NOMINAL)


def _hint(kind):
    return METRIC_TEXT if kind is None else QUANTITATIVE_TEXT


def _numbers(form, kind, where, known):
    values = form.values if form.missing is None else np.ma.masked_array(form.values, form.missing)
    out = exact_doubles(values, lambda at: where(at[0]))
    if is_nominal(kind) and known is not None and known.levels is not None:
        present = ~np.isnan(out)
        if present.any():
            k = int(np.argmax(present))
            raise CellError(k, _not_text(form.values[k]))
    return out


def _category_values(form, kind, missing, known):
    """(value per category, levels, numbers): each category read once, as a
    cell of the column would be; a category no cell holds is not read."""
    codes, categories = form.codes, form.categories

    def values(of):
        if not _is_coded(kind):
            return numbers(of, missing_or_refused(missing, _hint(kind))), None, False
        at, per, levels, holds = _by_code(Objects(of), kind, missing, known)
        return take(per, at), levels, holds

    try:
        return values(categories)
    except CellError as found:
        used = np.bincount(codes[codes >= 0], minlength=categories.shape[0]) > 0
        if used[found.position]:
            raise CellError(first_cell(codes, found.position), found.error) from None
    kept = np.flatnonzero(used)
    try:
        read_kept, levels, holds = values(categories[kept])
    except CellError as found:
        raise CellError(first_cell(codes, kept[found.position]), found.error) from None
    per = np.full(categories.shape[0], np.nan)
    per[kept] = read_kept
    return per, levels, holds


def _not_text(value):
    return lambda where: ValueError(
        "%s: %r is not text, in a nominal column of text; give every level as text" % (where, value))


def _text_in_numbers(value):
    return lambda where: ValueError(
        "%s: %r is text, in a nominal column of numbers; give every level as a number" % (where, value))


def _by_code(form, kind, missing, known):
    """(codes, value per code, levels, numbers) of a binary or nominal
    column of objects, read a distinct value at a time. Raises CellError
    with a position among the cells."""
    codes, uniques = form.factorized()
    try:
        if is_binary(kind[0]):
            per, levels, holds = _binary(uniques, kind[1], missing), None, False
        else:
            per, levels, holds = _nominal(uniques, missing, known)
    except CellError as found:
        raise CellError(first_cell(codes, found.position), found.error) from None
    return codes, per, levels, holds


def _binary(uniques, named, missing):
    text = text_mask(uniques)
    per = np.empty(uniques.shape[0])
    errors = []
    for part, reader in ((text, lambda u: binary(u, missing, named)), (~text, lambda u: numbers(u, None))):
        positions = np.flatnonzero(part)
        if positions.size:
            try:
                per[positions] = reader(uniques[positions])
            except CellError as found:
                errors.append(found.at(positions))
    earliest(errors)
    return per


def _nominal(uniques, missing, known):
    trimmed = text_cells.trimmed(uniques)
    if trimmed is None:
        # Not every distinct value is text: numbers, or refused.
        text = text_mask(uniques)
        if text.any():
            k = int(np.argmin(text))
            raise CellError(k, _not_text(uniques[k]))
        if known is not None and known.levels is not None:
            raise CellError(0, _not_text(uniques[0]))
        return numbers(uniques, None), None, True
    if known is not None and known.numbers and uniques.size:
        raise CellError(0, _text_in_numbers(uniques[0]))
    per, levels = text_cells.nominal(uniques, trimmed, missing, None if known is None else known.levels)
    return per, levels if uniques.size or known is not None else None, False
