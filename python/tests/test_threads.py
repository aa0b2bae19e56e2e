"""One against all on several threads, and in pieces: the rows are split, each
piece is copied behind the reference row and passed to one call, so the bits
are those of one call on the whole matrix. The native loops and the Python
loops make the same copies and calls."""

import os
import signal
import time

import numpy as np
import pytest

import plovrin
import plovrin.one_against_all
import plovrin.row_loops
from helpers import LIBRARY_PATH, awkward_data, bits, direct_against

TYPES = [1, 2, 3, 4, 0, 3, 9]
WEIGHTS = [1.0, 0.5, 2.0, 0.25, 3.0, 1.0, 1.5]
MODES = [({}, (0, 1, None, None)), ({"metric": "manhattan"}, (0, 2, None, None)),
         ({"types": TYPES, "weights": WEIGHTS}, (1, 0, TYPES, WEIGHTS))]




def test_the_native_loops_are_found_beside_the_library():
    found = plovrin.row_loops.find(plovrin.load_library(LIBRARY_PATH), np.zeros((3, 2)))
    assert found is not None
    assert os.path.dirname(found.path) in (os.path.dirname(os.path.realpath(LIBRARY_PATH)),
                                           os.path.dirname(plovrin.row_loops.__file__))


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestOneAgainstAll:
    # Pieces of one row, of a few rows, and of the whole table; the reference
    # row first, inside a piece and last.
    @pytest.mark.parametrize("piece_elements, threads, reference", [
        (7, 2, 0), (7 * 5, 3, 0), (7 * 5, 4, 57), (7 * 11, 8, 299), (1 << 18, 5, 120), (7 * 3, 1, 13),
    ])
    @pytest.mark.parametrize("kwargs, call", MODES)
    def test_threads_and_pieces_give_the_bits_of_one_call(self, monkeypatch, loops, piece_elements, threads,
                                                           reference, kwargs, call):
        monkeypatch.setattr(plovrin.one_against_all, "PIECE_ELEMENTS", piece_elements)
        monkeypatch.setattr(plovrin.one_against_all, "ACROSS_PIECE_ELEMENTS", piece_elements)
        X = awkward_data(np.random.default_rng(threads + reference), 300, 7)
        got = plovrin.dissimilarity(X, threads=threads, reference=reference, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(X, reference, *call)))

    # Every layout numpy may hand over: rows or columns contiguous, steps of
    # several elements, backwards steps, and an odd number of columns (the
    # copy of rows takes two columns at a time).
    @pytest.mark.parametrize("layout", [
        lambda X: np.ascontiguousarray(X), lambda X: np.asfortranarray(X), lambda X: X[::2, ::3],
        lambda X: np.asfortranarray(X)[::-1], lambda X: X[::-3, ::-1], lambda X: X[:, 1:],
    ])
    @pytest.mark.parametrize("kwargs, call", MODES[1:])
    def test_every_layout_gives_the_bits_of_one_call(self, monkeypatch, loops, layout, kwargs, call):
        monkeypatch.setattr(plovrin.one_against_all, "PIECE_ELEMENTS", 7 * 13)
        monkeypatch.setattr(plovrin.one_against_all, "ACROSS_PIECE_ELEMENTS", 7 * 13)
        X = layout(awkward_data(np.random.default_rng(5), 301, 22))[:, :7]
        got = plovrin.dissimilarity(X, threads=3, reference=17, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(np.array(X), 17, *call)))

    @pytest.mark.parametrize("kwargs, call", MODES)
    def test_pieces_against_a_shipped_reference_row(self, kwargs, call):
        X = awkward_data(np.random.default_rng(21), 100, 7)
        reference = plovrin.reference_row(X, 40)
        pieces = [plovrin.against(reference, X[a:a + 30], **kwargs) for a in range(0, 100, 30)]
        whole = direct_against(np.vstack([X[40:41], X]), 0, *call)
        assert np.array_equal(bits(np.concatenate(pieces)), bits(whole))

    def test_pieces_of_a_frame_keep_their_labels(self):
        pd = pytest.importorskip("pandas")
        frame = pd.DataFrame({"x": [1.0, 4.0, 2.0, 8.0], "level": ["a", "b", "a", "c"]}, index=list("pqrs"))
        reference = plovrin.reference_row(frame, "r")
        got = plovrin.against(reference, frame.iloc[2:])
        assert list(got.index) == ["r", "s"] and list(got) == [0.0, (6 + 1) / 2]


class TestThreadCounts:
    @pytest.mark.parametrize("threads, error, message", [
        (0, ValueError, "threads must be at least 1, not 0"),
        (-3, ValueError, "threads must be at least 1, not -3"),
        (2.5, TypeError, "threads must be an integer, not 2.5"),
        ("4", TypeError, "threads must be an integer, not '4'"),
        (True, TypeError, "threads must be an integer, not True"),
    ])
    def test_bad_thread_counts_are_refused(self, threads, error, message):
        for call in (plovrin.dissimilarity, plovrin.pairwise, lambda X, **kw: plovrin.nearest(X, 1, **kw)):
            with pytest.raises(error, match=message):
                call(np.zeros((3, 2)), threads=threads)

    def test_threads_in_a_forked_child(self):
        # The child of fork has none of the parent's threads: its calls start
        # threads of their own.
        X = np.random.default_rng(3).normal(size=(2000, 5))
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
