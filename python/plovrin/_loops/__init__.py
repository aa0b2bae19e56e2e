"""The loops of library calls behind every driver, and their threads: the
loop library every host shares (libplovrin_loops.so; loops/ in the
repository), bound through ctypes.

It makes the copies and the calls for one row against the others of a
table in any layout, query rows against a table, every pair of rows and the
nearest rows (chosen while the results are walked), with a pool of threads
of its own: `threads=` is the most a call may use, and the loops use fewer
where the work is too small to gain from them. Every value has the bits of
one call of the routine on the reference row followed by the other rows.

library.py binds it and finds it; calls.py makes its calls for a table (the
measure, the views of matrices, the stop flag that Ctrl-C sets, progress)
and holds the selections of nearest rows.
"""

from .calls import WAITED_WORK, Call, Selection, table_view, view
from .library import CONDENSED, SQUARE

__all__ = ["CONDENSED", "SQUARE", "WAITED_WORK", "Call", "Selection", "table_view", "view"]
