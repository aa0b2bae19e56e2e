"""`types` and `weights` given by column name: a dict, or a pandas Series.

A dict names the columns it sets and leaves the others as they are; a
Series is matched by its index the same way, but must name every column
once, as a Series that pandas aligns to the frame's columns would (its
order counts for nothing). Names the data does not have, and names of
columns the data has more than once, are refused.
"""

import sys
from collections.abc import Mapping


def _is_series(argument):
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(argument, pandas.Series)


def is_by_name(argument):
    return isinstance(argument, Mapping) or _is_series(argument)


def entries(argument, names, what):
    """[(column position, entry)] of `argument`, the dict or Series `what`
    ("types" or "weights") by the names of the columns `names`."""
    position, repeated = {}, set()
    for j, name in enumerate(names):
        if name in position:
            repeated.add(name)
        position[name] = j
    is_series = _is_series(argument)
    if is_series and argument.index.has_duplicates:
        name = argument.index[argument.index.duplicated()][0]
        raise ValueError("%s names column %r more than once" % (what, name))
    found = []
    for name, entry in argument.items():
        if name not in position:
            raise KeyError("%s names column %r, which the data does not have" % (what, name))
        if name in repeated:
            raise ValueError("%s names column %r, which the data has more than once" % (what, name))
        found.append((position[name], entry))
    if is_series and len(found) < len(names):
        named = {j for j, _ in found}
        left_out = next(name for j, name in enumerate(names) if j not in named)
        raise ValueError("%s, a Series, has no entry for column %r: a Series names every column (a dict may leave "
                         "columns out)" % (what, left_out))
    return found
