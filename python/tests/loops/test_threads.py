"""The package's threads: items shared out, errors handed to the caller, and
threads kept between calls."""

import threading
import time

import pytest

from plovrin._loops import threads as workers


def test_every_item_once_and_a_worker_for_each_thread():
    done, made = [], []

    def make_worker():
        made.append(threading.get_ident())
        return done.append

    workers.run(range(500), 6, make_worker)
    assert sorted(done) == list(range(500))
    assert len(made) == 6


def test_the_first_error_stops_the_others_and_is_raised():
    done = []

    def make_worker():
        def work(item):
            if item == 20:
                raise ValueError("item 20")
            time.sleep(0.001)
            done.append(item)

        return work

    with pytest.raises(ValueError, match="item 20"):
        workers.run(range(10_000), 4, make_worker)
    assert len(done) < 200
    # The threads serve the next call as before.
    later = []
    workers.run(range(100), 4, lambda: later.append)
    assert sorted(later) == list(range(100))


def test_threads_are_kept_between_calls():
    def pool_threads():
        return {t.ident for t in threading.enumerate() if t.name.startswith("plovrin-")}

    workers.run(range(40), 5, lambda: (lambda item: time.sleep(0.002)))
    kept = pool_threads()
    assert len(kept) >= 4
    workers.run(range(40), 5, lambda: (lambda item: time.sleep(0.002)))
    assert pool_threads() == kept
