"""Columns of Python objects (text, numbers, None) read as the library's doubles.

- A nominal column that holds text makes every cell a level: cells are
  compared as text with the blanks around them trimmed (case kept), and each
  level gets the number of its first appearance, counted from 0. Only
  equality between codes counts, so the choice of numbers changes no bit.
- A binary column reads 0/1 and the pairs yes/no, true/false and y/n (any
  case) as 1 and 0, or only the two values its type names.
- Every other column holds numbers. None and NaN are missing everywhere and
  become NaN, and so does any text the caller lists as missing (NA_VALUES
  are the usual ones); bools are 1 and 0.
"""

import numbers

import numpy as np

from .exact import exact_double, is_missing

#: Text that tables commonly hold for a missing value, for `na_values=`.
NA_VALUES = ("NA", "N/A", "null", "?")

#: Text read as binary values, by lower-case trimmed text.
BINARY_TEXT = {"1": 1.0, "0": 0.0, "yes": 1.0, "no": 0.0, "true": 1.0, "false": 0.0, "y": 1.0, "n": 0.0}


def _number(value, where, hint):
    if isinstance(value, str):
        raise ValueError("%s: %r is text, not a number (%s)" % (where, value, hint))
    if not isinstance(value, (numbers.Real, np.bool_)):
        raise TypeError("%s: %r is not a real number" % (where, value))
    return exact_double(value, where)


def numbers_column(cells, where, hint="a quantitative column holds numbers"):
    """Numbers, bools and missing values; text is refused."""
    return np.array(
        [np.nan if is_missing(v) else _number(v, where(i), hint) for i, v in enumerate(cells)],
        dtype=np.float64,
    )


def _trimmed_text(value, where):
    text = value.strip()
    if not text:
        raise ValueError("%s: empty text; give None or NaN for a missing value" % where)
    return text


def nominal_column(cells, where):
    """Text levels coded in order of first appearance, or numbers as they are."""
    if not any(isinstance(v, str) for v in cells):
        return numbers_column(cells, where, "a nominal column holds numbers or text")
    codes = {}
    out = np.empty(len(cells), dtype=np.float64)
    for i, value in enumerate(cells):
        if is_missing(value):
            out[i] = np.nan
        elif isinstance(value, str):
            out[i] = codes.setdefault(_trimmed_text(value, where(i)), float(len(codes)))
        else:
            raise ValueError(
                "%s: %r is not text, in a nominal column of text; give every level as text" % (where(i), value)
            )
    return out


def binary_column(cells, where, named=None):
    """Binary text read as 1 and 0 through `named` (text to 0 or 1) or, by
    default, BINARY_TEXT; numbers and bools as they are."""
    out = np.empty(len(cells), dtype=np.float64)
    for i, value in enumerate(cells):
        if is_missing(value):
            out[i] = np.nan
        elif not isinstance(value, str):
            out[i] = _number(value, where(i), "a binary column holds numbers or binary text")
        else:
            text = _trimmed_text(value, where(i))
            found = named.get(text) if named is not None else BINARY_TEXT.get(text.lower())
            if found is None:
                if named is not None:
                    allowed = "the values its type names: %s" % ", ".join(repr(t) for t in named)
                else:
                    allowed = "0/1, yes/no, true/false or y/n"
                raise ValueError(
                    "%s: %r is not a binary value (%s); a column of other text is nominal, or "
                    "a binary one whose type names its two values, e.g. ('sym', {'f': 1, 'm': 0})"
                    % (where(i), value, allowed)
                )
            out[i] = found
    return out


def missing_text(na_values):
    """The set of trimmed texts that `na_values` names as missing."""
    if na_values is None:
        return frozenset()
    texts = None if isinstance(na_values, str) else list(na_values)
    if texts is None or not all(isinstance(t, str) for t in texts):
        raise TypeError("na_values must be a list of texts, not %r" % (na_values,))
    return frozenset(t.strip() for t in texts)


def without_missing_text(cells, missing):
    """The cells with every text in `missing` (after trimming) made None."""
    if not missing:
        return cells
    return [None if isinstance(v, str) and v.strip() in missing else v for v in cells]

