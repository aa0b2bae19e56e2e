"""The loop library as the package calls it: its numbers are the header's,
it is found beside the library; every layout numpy may hand over, every
thread count and reference row give the bits of one call on the whole
matrix, a matrix not aligned to whole doubles among them; the threads follow
the work; a library object without the routine's address is called back,
and its errors raised; Ctrl-C stops a long call, at any moment; threads in a
forked child.
(Every pair: test_pairwise.py; query rows: test_queries.py.)"""

import os
import re
import signal
import subprocess
import sys
import _thread
import threading
import time

import numpy as np
import pytest

import plovrin
from helpers import LIBRARY_PATH, MEASURES, RecordingLibrary, awkward_data, bits, direct_against
from plovrin._loops import calls, library

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "loops", "include",
                      "plovrin_loops.h")


@pytest.mark.skipif(not os.path.exists(HEADER), reason="the header is in the source tree only")
def test_the_codes_and_layouts_are_the_headers():
    with open(HEADER, encoding="utf-8") as f:
        defined = dict(re.findall(r"^#define PLOVRIN_LOOPS_(\w+) (\d+)\s*$", f.read(), re.M))
    assert {name: int(value) for name, value in defined.items()} == {
        name: getattr(library, name) for name in ("OK", "STOPPED", "NO_MEMORY", "INVALID", "CONDENSED", "SQUARE")}


def test_the_loop_library_is_found_beside_the_library():
    found = library.loop_library(LIBRARY_PATH)
    assert os.path.dirname(found.path) in (os.path.dirname(os.path.realpath(LIBRARY_PATH)),
                                           os.path.dirname(plovrin.__file__))
    assert found.condensed_index(5, 1, 3) == 5


def misaligned(X):
    """X's values in a column-major matrix that starts one byte past a double."""
    raw = np.zeros(X.size * 8 + 8, dtype=np.uint8)
    Y = np.ndarray(X.shape, dtype=np.float64, buffer=raw, offset=1, order="F")
    Y[...] = X
    return Y


def packed_column(X):
    """X as fields of packed records: steps of 9 bytes."""
    records = np.zeros(X.shape, dtype=np.dtype([("x", np.float64), ("flag", np.uint8)], align=False))
    records["x"] = X
    return records["x"]


LAYOUTS = {
    "C": np.ascontiguousarray,
    "F": np.asfortranarray,
    "strided": lambda X: np.repeat(X, 2, axis=1)[::2, ::2][: X.shape[0] // 2],
    "reversed": lambda X: np.asfortranarray(X)[::-1, ::-1],
    "columns of a wider matrix": lambda X: np.asfortranarray(np.hstack([X, X]))[:, 3 : 3 + X.shape[1]],
    "misaligned": misaligned,
    "packed records": packed_column,
}


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestOneAgainstAll:
    # 50,001 x 7: eleven pieces on one thread; 1,200,001 x 7: work for eight.
    @pytest.mark.parametrize("nobs, threads, reference", [
        (50_001, 1, 0), (50_001, 3, 31_337), (50_001, 8, 50_000), (1_200_001, 8, 0), (1_200_001, 5, 777_777),
    ])
    @pytest.mark.parametrize("measure", MEASURES)
    def test_threads_and_pieces_give_the_bits_of_one_call(self, nobs, threads, reference, measure):
        kwargs, call = MEASURES[measure]
        X = awkward_data(np.random.default_rng(nobs + reference), nobs, 7)
        for layout in (np.asfortranarray, np.ascontiguousarray):
            got = plovrin.dissimilarity(layout(X), threads=threads, reference=reference, **kwargs)
            assert np.array_equal(bits(got), bits(direct_against(X, reference, *call)))

    @pytest.mark.parametrize("layout", LAYOUTS)
    @pytest.mark.parametrize("measure", ["manhattan", "mixed"])
    def test_every_layout_gives_the_bits_of_one_call(self, layout, measure):
        kwargs, call = MEASURES[measure]
        X = LAYOUTS[layout](awkward_data(np.random.default_rng(5), 20_001, 7))
        for reference, threads in ((0, 1), (17, 3), (X.shape[0] - 1, 8)):
            got = plovrin.dissimilarity(X, threads=threads, reference=reference, **kwargs)
            assert np.array_equal(bits(got), bits(direct_against(np.array(X), reference, *call)))
            assert np.array_equal(bits(plovrin.nearest(X, 9, reference=reference, **kwargs).dissimilarity),
                                  bits(np.sort(got[~np.isnan(got) & (got != -1)], kind="stable")[:9]))

    def test_a_matrix_not_aligned_to_doubles_is_read_from_an_aligned_copy(self):
        X = misaligned(np.arange(12.0).reshape(4, 3))
        assert X.ctypes.data % 8
        shown = calls.view(X)
        assert shown.first % 8 == 0 and (shown.row_step, shown.column_step) == (1, 4)
        assert np.array_equal(shown.array, X)


def native_threads_after(code):
    """The threads of a fresh process after it runs `code`."""
    program = "import numpy as np, plovrin, os\n%s\nprint(len(os.listdir('/proc/self/task')))" % code
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plovrin.__file__)))
    run = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return int(run.stdout)


@pytest.mark.skipif(not os.path.isdir("/proc/self/task") or (os.cpu_count() or 1) < 4,
                    reason="counts threads in /proc, with 4 processors")
def test_threads_follow_the_work():
    alone = native_threads_after("")
    # A small call on 16 threads runs on the caller's alone; a large one
    # starts helpers, never more than it is given.
    assert native_threads_after("plovrin.dissimilarity(np.ones((1000, 8)), threads=16)") == alone
    large = "plovrin.dissimilarity(np.ones((4_000_001, 8)), threads=4)"
    assert alone < native_threads_after(large) <= alone + 3


class FailingLibrary(RecordingLibrary):
    """Fails on its third call."""

    def cldaisy(self, *addresses):
        if len(self.calls) == 2:
            raise ArithmeticError("the third call fails")
        super().cldaisy(*addresses)


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestALibraryWithoutAnAddress:
    @pytest.mark.parametrize("measure", MEASURES)
    def test_is_called_back_with_the_bits_of_one_call(self, measure):
        kwargs, call = MEASURES[measure]
        X = awkward_data(np.random.default_rng(9), 30_001, 7)
        lib = RecordingLibrary()
        got = plovrin.dissimilarity(X, reference=5, threads=4, library=lib, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(X, 5, *call)))
        assert len(lib.calls) > 1  # a C-ordered matrix goes in pieces

    def test_its_error_stops_the_call_and_is_raised(self):
        lib = FailingLibrary()
        with pytest.raises(ArithmeticError, match="the third call fails"):
            plovrin.pairwise(np.ones((3000, 4)), library=lib)
        assert len(lib.calls) == 2


# Some 2e10 values to read: seconds of work.
LONG_CALLS = {
    "pairwise": lambda X, **options: plovrin.pairwise(X, **options),
    "dissimilarity_to": lambda X, **options: plovrin.dissimilarity_to(X, X[:2500], "manhattan", **options),
    "nearest_to": lambda X, **options: plovrin.nearest_to(X, X[:2500], 5, threads=2, **options),
}


@pytest.fixture
def ctrl_c_raises():
    # What Ctrl-C does in an interactive Python. A process that a shell
    # starts in the background ignores SIGINT, and Python keeps that.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="Ctrl-C reaches the main thread")
@pytest.mark.parametrize("call", LONG_CALLS)
@pytest.mark.usefixtures("ctrl_c_raises")
def test_ctrl_c_stops_a_long_call(call):
    X = np.random.default_rng(2).normal(size=(4500, 2000))
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            LONG_CALLS[call](X)
    finally:
        timer.cancel()
    assert time.monotonic() - started < 1.0
    # The library and its threads are ready for the next call.
    assert np.array_equal(plovrin.pairwise(X[:3, :2], threads=2), plovrin.pairwise(X[:3, :2]))


class SlowLibrary(RecordingLibrary):
    """Waits a fifth of a second before each call, so that a call in flight
    when its caller is interrupted writes its results well after."""

    def cldaisy(self, *addresses):
        time.sleep(0.2)
        super().cldaisy(*addresses)


# How a Ctrl-C may meet the start of a long call's thread: each starts the
# thread, or not, before the interrupt; whether it did is returned.
def _not_started(start, thread):
    return False


def _started(start, thread):
    start(thread)
    return True


def _under_way(start, thread):
    start(thread)
    time.sleep(0.05)
    return True


def _under_way_before_python_counts_it_started(start, thread):
    # The thread runs but is not yet alive to Python, so the interrupted
    # function cannot wait for it: only what the thread holds keeps the
    # call's results in place.
    _thread.start_new_thread(thread.run, ())
    time.sleep(0.05)
    return True


INTERRUPTED_STARTS = {"before the thread runs": _not_started, "as it starts": _started,
                      "once its call is under way": _under_way,
                      "once under way, before Python counts the thread as started":
                      _under_way_before_python_counts_it_started}


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
@pytest.mark.parametrize("when", INTERRUPTED_STARTS)
@pytest.mark.parametrize("call", LONG_CALLS)
def test_ctrl_c_while_the_calls_thread_starts(monkeypatch, call, when):
    X = np.random.default_rng(2).normal(size=(4500, 2000))
    start, ended, started = threading.Thread.start, threading.Event(), []

    def interrupted(thread):
        if thread.name != "plovrin-call":
            return start(thread)
        run = thread.run

        def run_then_say():
            try:
                run()
            finally:
                ended.set()

        thread.run = run_then_say
        started.append(INTERRUPTED_STARTS[when](start, thread))
        raise KeyboardInterrupt

    monkeypatch.setattr(threading.Thread, "start", interrupted)
    try:
        LONG_CALLS[call](X, library=SlowLibrary())
    except KeyboardInterrupt:
        pass  # its traceback goes, and with it the frames that held the call's results
    else:
        pytest.fail("the call was not interrupted")
    monkeypatch.undo()
    # A call left behind sees the stop flag after the call in flight, which
    # writes only into what its thread holds.
    if started[0]:
        assert ended.wait(1.0)
    assert np.array_equal(plovrin.pairwise(X[:3, :2], threads=2), plovrin.pairwise(X[:3, :2]))


class TestThreadCounts:
    def test_threads_in_a_forked_child(self):
        # The child of fork has none of the parent's threads: its calls start
        # threads of their own.
        X = np.random.default_rng(3).normal(size=(2_000_001, 5))
        expected = plovrin.dissimilarity(X, threads=4)
        pid = os.fork()
        if pid == 0:
            same = np.array_equal(bits(plovrin.dissimilarity(X, threads=4)), bits(expected))
            os._exit(0 if same else 1)
        deadline = time.monotonic() + 60
        while (waited := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        if waited[0] == 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            pytest.fail("the forked child's call did not finish")
        assert os.waitstatus_to_exitcode(waited[1]) == 0

    def test_more_threads_than_rows(self):
        X = np.array([[0.0], [3.0], [1.0]])
        assert list(plovrin.dissimilarity(X, threads=16)) == [3.0, 1.0]
        assert list(plovrin.pairwise(X, threads=16)) == [3.0, 1.0, 2.0]
        assert plovrin.nearest(X, 5, threads=2**40).rows.tolist() == [2, 1]
