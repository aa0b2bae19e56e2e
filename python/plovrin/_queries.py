"""Query rows against a table, for `dissimilarity_to` and `nearest_to`: the
dissimilarity of every query row to every table row (queries x rows, the
layout of scipy's cdist), and the table rows nearest to each query row.

The queries come as a float64 matrix with the table's columns, read by the
table's kinds, levels and weights (`Table.convert`). Every value has the
bits of one library call on the query row followed by the table's rows: the
loops (_loops) put each query in front of a piece of the table's rows, one
call per query and piece, and a piece is copied once for a group of
queries. The nearest rows are chosen while the results are walked; no
matrix of all results is made.
"""

import numpy as np

from . import _loops
from ._nearest import NearestTo


def against_queries(table, queries, threads, library):
    """The len(queries) x len(table) float64 matrix (C order) of results."""
    out = np.empty((queries.shape[0], table.matrix.shape[0]), dtype=np.float64)
    if out.size:
        call = _loops.Call(table, library, threads)
        call.against_queries(_loops.view(queries), _loops.table_view(table), out)
    return out


def nearest_queries(table, queries, k, threads, library, index=None):
    """The NearestTo k of each query row, `index` the table's labels."""
    selection = _loops.Selection(library, queries.shape[0], k)
    if queries.shape[0]:
        call = _loops.Call(table, library, threads)
        call.nearest_queries(selection, _loops.view(queries), _loops.table_view(table))
    return NearestTo(*selection.results(), index=index)
