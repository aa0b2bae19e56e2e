"""The `types` argument: one type per variable, as a list or by column name.

A type is a name from TYPE_CODES, an integer type code, or a binary type with
the two text values of its column named, e.g. ("sym", {"f": 1, "m": 0}).
"""

from collections.abc import Mapping

from .._codes import ASYMMETRIC_BINARY, NOMINAL, QUANTITATIVE, SYMMETRIC_BINARY, is_binary, kind
from . import by_name
from .exact import exact_int32

#: Type names and the library's type codes (integers are accepted as well:
#: 2 symmetric binary, 1, 0 and negative asymmetric binary, 3 nominal, 4 and
#: up quantitative).
TYPE_CODES = {"asym": ASYMMETRIC_BINARY, "sym": SYMMETRIC_BINARY, "nominal": NOMINAL, "quant": QUANTITATIVE}
_NAMES = {code: name for name, code in TYPE_CODES.items()}

# Entries of one column's type, (code, named binary values), for a type
# without named values: the types that a frame's dtypes give, and the
# columns a dict of types leaves out.
PLAIN_SYMMETRIC_BINARY = (SYMMETRIC_BINARY, None)
PLAIN_NOMINAL = (NOMINAL, None)
PLAIN_QUANTITATIVE = (QUANTITATIVE, None)


def kind_name(code):
    """The type name of what any type code means."""
    return _NAMES[kind(code)]


def _named_values(mapping, where):
    if not isinstance(mapping, Mapping):
        raise TypeError("%s: the values of a binary type are a dict of text to 0 or 1, not %r" % (where, mapping))
    named = {}
    for text, value in mapping.items():
        if not isinstance(text, str) or not text.strip():
            raise TypeError("%s: a named binary value is non-empty text, not %r" % (where, text))
        if value not in (0, 1):
            raise ValueError("%s: %r must read as 0 or 1, not %r" % (where, text, value))
        named[text.strip()] = float(value)
    if set(named.values()) != {0.0, 1.0}:
        raise ValueError("%s: name text for both binary values, 0 and 1, not only %r" % (where, mapping))
    return named


def parse_type(entry, where):
    """(type code, named binary values or None) of one entry of `types`."""
    if isinstance(entry, tuple):
        if len(entry) != 2:
            raise ValueError("%s: a type with named values is (type, {text: 0 or 1}), not %r" % (where, entry))
        code, _ = parse_type(entry[0], where)
        if not is_binary(code):
            raise ValueError("%s: only a binary type names its values, not %r" % (where, entry[0]))
        return code, _named_values(entry[1], where)
    if isinstance(entry, str):
        if entry not in TYPE_CODES:
            raise ValueError("%s: unknown type %r (asym, sym, nominal, quant or an integer code)" % (where, entry))
        return TYPE_CODES[entry], None
    return exact_int32(entry, where), None


def column_types(types, names, inferred=None):
    """One (code, named values) per column.

    `names` are the columns' names (a frame's labels, else positions), and
    `inferred` the types a frame's column dtypes give; types by name
    override those, or make the columns they leave out quantitative.
    """
    if isinstance(types, (str, bytes)):
        raise TypeError("types must be a sequence with one entry per variable, or a dict, not a string")
    if by_name.is_by_name(types):
        chosen = list(inferred) if inferred is not None else [PLAIN_QUANTITATIVE] * len(names)
        for j, entry in by_name.entries(types, names, "types"):
            chosen[j] = parse_type(entry, "types[%r]" % (names[j],))
        return chosen
    chosen = [parse_type(entry, "types[%d]" % j) for j, entry in enumerate(types)]
    if len(chosen) != len(names):
        raise ValueError("types has %d entries but the data has %d variables" % (len(chosen), len(names)))
    return chosen
