"""The loops of library calls in Python: the copies and calls of the native
loops (python/native/row_loops.c), for where those cannot run.

Every call takes the interpreter lock again when it returns, so threads that
make short calls mostly wait for it: one against all gives each call a long
piece, and every pair puts each group of reference rows on as many threads
as its calls can feed.
"""

import numpy as np

from .._call import DOUBLE, OUT, Caller
from . import threads as workers

native = False

# Elements of one call per thread that shares out such calls: below it the
# threads would mostly wait for the interpreter lock.
CALL_ELEMENTS_PER_THREAD = 1 << 15


def against(table, library, r, piece, threads, out):
    """Row `r` of the table against the others, into `out`, in pieces of up
    to `piece` rows shared among `threads` threads."""
    matrix = table.matrix
    nobs, nvar = matrix.shape
    others = nobs - 1
    pieces = [(a, min(a + piece, others)) for a in range(0, others, piece)]

    def make_worker():
        caller = Caller(table, library)
        storage = np.empty((piece + 1) * nvar, dtype=np.float64)

        def work(rows):
            a, b = rows
            height = b - a + 1
            buffer = storage[: height * nvar].reshape((height, nvar), order="F")
            buffer[0] = matrix[r]
            # Result slot k holds row k before the reference row, k + 1 after it.
            before = max(0, min(b, r) - a)
            buffer[1 : 1 + before] = matrix[a : a + before]
            buffer[1 + before :] = matrix[a + before + 1 : b + 1]
            caller(buffer.ctypes.data, height, out[a:].ctypes.data)

        return work

    workers.run(pieces, min(threads, len(pieces)), make_worker)


def pairwise(table, library, layout, groups, tile, threads, progress):
    """Every pair of the table's rows into `layout`: each group [a, b) of
    reference rows against the rows after row a, a tile of up to `tile` rows
    at a time."""
    matrix = table.matrix
    nobs, nvar = matrix.shape
    references = list(np.ascontiguousarray(matrix))
    address = layout.values.ctypes.data

    def make_worker():
        caller = Caller(table, library)
        storage = np.empty((tile + 1) * nvar, dtype=np.float64)

        def work(group):
            a, b = group
            # The group's rows against the rows after its first row, a tile
            # at a time. In the first tile, row i's call also covers rows
            # a + 1 to i, whose results land in the runs of rows a to i - 1:
            # taking rows i downwards lets every run be written last by its
            # own call, and the later tiles rewrite the ends of the runs.
            for c in range(a + 1, nobs, tile):
                d = min(c + tile, nobs)
                m = d - c + 1
                block = storage[: m * nvar].reshape((m, nvar), order="F")
                block[1:] = matrix[c:d]
                head = block[0]
                routine, arguments = caller.fixed(block.ctypes.data, m)
                for i in range(b - 1, a - 1, -1):
                    head[...] = references[i]
                    arguments[OUT] = address + DOUBLE * layout.start(i, c)
                    routine(*arguments)
            progress.add_rows(a, b)

        return work

    for count, part in _phases(groups, nobs, nvar, threads):
        workers.run(part, count, make_worker)


def _phases(groups, nobs, nvar, threads):
    """(threads, groups) in order: the later groups' calls are shorter, and
    short calls on many threads wait for the interpreter lock more than they
    compute, so each group goes on as many threads as its calls can feed."""
    phases = []
    for a, b in groups:
        fed = max(1, min(threads, (nobs - a) * nvar // CALL_ELEMENTS_PER_THREAD))
        # Halving steps: few phases, so few waits for a phase's last group.
        count = threads
        while count > fed:
            count //= 2
        if phases and phases[-1][0] == count:
            phases[-1][1].append((a, b))
        else:
            phases.append((count, [(a, b)]))
    return [(min(count, len(part)), part) for count, part in phases]
