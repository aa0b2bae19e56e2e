"""Work items shared out among threads that each keep a worker of their own.

The threads are the package's own and outlive a call: starting a thread
costs about as much as a call of a few milliseconds computes, so they start
once, when a call first asks for that many, and wait for work between calls.
"""

import os
import queue
import threading

import numpy as np

_END = object()
# Buffers up to this many doubles (2 MiB) are kept by their thread for its
# next call: a fresh one costs a page fault per 4 KiB, as much as a short
# call computes.
KEPT_BUFFER_ELEMENTS = 1 << 18
_kept = threading.local()


def buffer(elements):
    """A float64 buffer of `elements` doubles for this thread's own use until
    it asks for another."""
    if elements > KEPT_BUFFER_ELEMENTS:
        return np.empty(elements, dtype=np.float64)
    kept = getattr(_kept, "buffer", None)
    if kept is None or kept.shape[0] < elements:
        kept = _kept.buffer = np.empty(KEPT_BUFFER_ELEMENTS, dtype=np.float64)
    return kept[:elements]


class _Pool:
    def __init__(self):
        self.tasks = queue.SimpleQueue()
        self.threads = 0
        self.lock = threading.Lock()

    def serve(self):
        while True:
            self.tasks.get()()

    def start(self, count):
        """Makes sure at least `count` threads serve the pool."""
        with self.lock:
            while self.threads < count:
                thread = threading.Thread(target=self.serve, name="plovrin-%d" % self.threads, daemon=True)
                thread.start()
                self.threads += 1


_pool = _Pool()


def _forget_the_pool():
    # A child of fork has none of its parent's threads.
    global _pool
    _pool = _Pool()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forget_the_pool)


def run(items, threads, make_worker):
    """Calls worker(item) for every item, on `threads` threads (the calling
    thread among them) that each make their worker (and so their buffers)
    with make_worker(). The first error stops the others and is raised."""
    items = iter(items)
    lock = threading.Lock()
    errors = []

    def loop():
        try:
            worker = make_worker()
            while not errors:
                with lock:
                    item = next(items, _END)
                if item is _END:
                    return
                worker(item)
        except BaseException as error:  # handed to the caller's thread
            errors.append(error)

    if threads > 1:
        pool = _pool
        pool.start(threads - 1)
        finished = threading.Semaphore(0)

        def task():
            try:
                loop()
            finally:
                finished.release()

        for _ in range(threads - 1):
            pool.tasks.put(task)
        try:
            loop()
            for _ in range(threads - 1):
                finished.acquire()
        except BaseException as error:  # an interrupt while waiting
            # The other threads stop after the item they are on.
            errors.append(error)
            raise
    else:
        loop()
    if errors:
        raise errors[0]
