"""Text cells read as the library's doubles, once per distinct text.

- In a nominal column of text every text is a level: cells are compared as
  text with the blanks around them trimmed (case kept), and each level gets
  a number, counted from 0 in order of first appearance. Only equality
  between codes counts, so the choice of numbers changes no bit. A text that
  reads as `nan` in any case is missing there, as the command-line tool
  reads it.
- A binary column reads 0/1 and the pairs yes/no, true/false and y/n (any
  case) as 1 and 0, or only the two values its type names.
- Everywhere, the texts the caller lists as missing (`na_values`, trimmed;
  NA_VALUES are the usual ones) are missing; any other text in a column of
  numbers is refused.

The readers take the distinct texts of a column (objects.factorize gives
them) and raise objects.CellError with the position of the text at fault.
"""

import itertools
import operator
import sys

import numpy as np

from .objects import CellError, factorize

#: Text that tables commonly hold for a missing value, for `na_values=`.
NA_VALUES = ("NA", "N/A", "null", "?")

#: Text read as binary values, by lower-case trimmed text.
BINARY_TEXT = {"1": 1.0, "0": 0.0, "yes": 1.0, "no": 0.0, "true": 1.0, "false": 0.0, "y": 1.0, "n": 0.0}

# A nominal text that reads as nan in any case, with or without a sign, is
# missing, as the number grammar reads it.
NAN_TEXTS = frozenset(
    sign + "".join(letters) for sign in ("", "+", "-") for letters in itertools.product(*zip("nan", "NAN"))
)


def missing_text(na_values):
    """The set of trimmed texts that `na_values` names as missing."""
    if na_values is None:
        return frozenset()
    texts = None if isinstance(na_values, str) else list(na_values)
    if texts is None or not all(isinstance(t, str) for t in texts):
        raise TypeError("na_values must be a list of texts, not %r" % (na_values,))
    return frozenset(t.strip() for t in texts)


def _empty():
    return lambda where: ValueError("%s: empty text; give None or NaN for a missing value" % where)


def _objects(texts):
    array = np.empty(len(texts), dtype=object)
    array[:] = texts
    return array


class Levels:
    """The text levels of a nominal column: `texts[k]` has the code k."""

    def __init__(self, texts):
        self._texts = texts  # a sequence, kept as given: a column may have millions
        self._lookup = None

    @property
    def texts(self):
        return tuple(self._texts)

    def __getstate__(self):
        # The lookup is rebuilt where it is needed (it may be a closure).
        return {"_texts": self._texts, "_lookup": None}

    def __len__(self):
        return len(self._texts)

    def codes(self, texts):
        """The code of each of `texts` (an object array of trimmed text), -1
        for a text that is no level."""
        if not len(self._texts):
            return np.full(texts.shape[0], -1, dtype=np.intp)
        if self._lookup is None:
            self._lookup = _lookup(_objects(self._texts))
        return self._lookup(texts)


def _lookup(levels):
    """A function from texts to their positions among `levels`, -1 for none:
    pandas' hash table where pandas is loaded, else a sorted search."""
    pandas = sys.modules.get("pandas")
    if pandas is not None:
        return pandas.Index(levels, dtype=object).get_indexer
    order = np.argsort(levels, kind="stable")
    ordered = levels[order]

    def find(texts):
        at = np.minimum(np.searchsorted(ordered, texts), ordered.shape[0] - 1)
        return np.where(ordered[at] == texts, order[at], -1)

    return find


def trimmed(uniques):
    """The distinct values `uniques` (an object array) trimmed, or None when
    one of them is not text."""
    try:
        return list(map(str.strip, uniques))
    except TypeError:
        return None


def nominal(uniques, trimmed, missing, levels=None):
    """(code per text as float64, Levels) of the distinct texts `uniques` of
    a nominal column (an object array, in order of first appearance), and
    `trimmed` of them; NaN for a text read as missing. With the `levels` of
    a table, texts that are its levels get its codes and the others new
    codes of their own, after its last; the Levels returned are then the
    table's."""
    special = (missing | NAN_TEXTS | {""}).intersection(trimmed)
    if "" in special:
        k = trimmed.index("")
        raise CellError(k, _empty())
    # str.strip gives back the text itself when it has no blanks to trim.
    unchanged = all(map(operator.is_, trimmed, uniques))
    if levels is None and unchanged and not special:
        return np.arange(len(trimmed), dtype=np.float64), Levels(trimmed)
    texts = _objects(trimmed)
    out = np.full(texts.shape[0], np.nan)
    read = ~np.isin(texts, list(special)) if special else np.ones(texts.shape[0], dtype=bool)
    if levels is None:
        codes, found = factorize(texts[read])
        out[read] = codes
        return out, Levels(found)
    known = levels.codes(texts)
    out[read & (known >= 0)] = known[read & (known >= 0)]
    new = read & (known < 0)
    if new.any():
        codes, _ = factorize(texts[new])
        out[new] = codes + len(levels)
    return out, levels


def binary(uniques, missing, named=None):
    """The binary value (1.0, 0.0, NaN for missing) of each of the distinct
    texts `uniques` of a binary column, through `named` (text to 0 or 1) or,
    by default, BINARY_TEXT."""
    out = np.empty(uniques.shape[0])
    # Once per distinct text: a binary column holds few, or is refused at
    # the first that is no binary value.
    for k, value in enumerate(uniques):
        text = value.strip()
        if text in missing:
            out[k] = np.nan
            continue
        if not text:
            raise CellError(k, _empty())
        found = named.get(text) if named is not None else BINARY_TEXT.get(text.lower())
        if found is None:
            raise CellError(k, _not_binary(value, named))
        out[k] = found
    return out


def _not_binary(value, named):
    if named is not None:
        allowed = "the values its type names: %s" % ", ".join(repr(t) for t in named)
    else:
        allowed = "0/1, yes/no, true/false or y/n"
    return lambda where: ValueError(
        "%s: %r is not a binary value (%s); a column of other text is nominal, or a binary one whose type "
        "names its two values, e.g. ('sym', {'f': 1, 'm': 0})" % (where, value, allowed)
    )


def missing_or_refused(missing, hint):
    """The reader of text cells in a column of numbers: texts in `missing`
    are missing, any other is refused with `hint`."""

    def read(texts):
        if missing:
            listed = np.isin(_objects(list(map(str.strip, texts))), list(missing))
        else:
            listed = np.zeros(texts.shape[0], dtype=bool)
        if not listed.all():
            value = texts[int(np.argmin(listed))]
            raise CellError(int(np.argmin(listed)),
                            lambda where: ValueError("%s: %r is text, not a number (%s)" % (where, value, hint)))

    return read
