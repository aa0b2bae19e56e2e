"""The loops of library calls, native and in Python: one against all on
several threads and in pieces, from every layout numpy may hand over, gives
the bits of one call on the whole matrix; threads in a forked child; more
threads than rows. (Every pair on both loops: test_pairwise.py.)"""

import os
import signal
import time

import numpy as np
import pytest

import plovrin
import plovrin._loops.native
import plovrin._one_against_all
from helpers import LIBRARY_PATH, MEASURES, awkward_data, bits, direct_against


def test_the_native_loops_are_found_beside_the_library():
    found = plovrin._loops.native.find(plovrin.load_library(LIBRARY_PATH), np.zeros((3, 2)))
    assert found is not None
    assert os.path.dirname(found.path) in (os.path.dirname(os.path.realpath(LIBRARY_PATH)),
                                           os.path.dirname(plovrin.__file__))


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestOneAgainstAll:
    @pytest.mark.parametrize("piece_elements, threads, reference", [
        (7, 2, 0), (7 * 5, 3, 0), (7 * 5, 4, 57), (7 * 11, 8, 299), (1 << 18, 5, 120), (7 * 3, 1, 13),
    ])
    @pytest.mark.parametrize("measure", MEASURES)
    def test_threads_and_pieces_give_the_bits_of_one_call(self, monkeypatch, loops, piece_elements, threads,
                                                           reference, measure):
        kwargs, call = MEASURES[measure]
        monkeypatch.setattr(plovrin._one_against_all, "PIECE_ELEMENTS", piece_elements)
        monkeypatch.setattr(plovrin._one_against_all, "ACROSS_PIECE_ELEMENTS", piece_elements)
        X = awkward_data(np.random.default_rng(threads + reference), 300, 7)
        got = plovrin.dissimilarity(X, threads=threads, reference=reference, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(X, reference, *call)))

    @pytest.mark.parametrize("layout", [
        lambda X: np.ascontiguousarray(X), lambda X: np.asfortranarray(X), lambda X: X[::2, ::3],
        lambda X: np.asfortranarray(X)[::-1], lambda X: X[::-3, ::-1], lambda X: X[:, 1:],
    ])
    @pytest.mark.parametrize("measure", ["manhattan", "mixed"])
    def test_every_layout_gives_the_bits_of_one_call(self, monkeypatch, loops, layout, measure):
        kwargs, call = MEASURES[measure]
        monkeypatch.setattr(plovrin._one_against_all, "PIECE_ELEMENTS", 7 * 13)
        monkeypatch.setattr(plovrin._one_against_all, "ACROSS_PIECE_ELEMENTS", 7 * 13)
        X = layout(awkward_data(np.random.default_rng(5), 301, 22))[:, :7]
        got = plovrin.dissimilarity(X, threads=3, reference=17, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(np.array(X), 17, *call)))


class TestThreadCounts:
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
