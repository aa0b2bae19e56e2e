"""One against all on several threads, and in pieces: the rows are split, each
piece is copied behind the reference row and passed to one call, so the bits
are those of one call on the whole matrix."""

import numpy as np
import pytest

import plovrin
import plovrin.one_against_all
from helpers import awkward_data, bits, direct_against

TYPES = [1, 2, 3, 4, 0, 3, 9]
WEIGHTS = [1.0, 0.5, 2.0, 0.25, 3.0, 1.0, 1.5]
MODES = [({}, (0, 1, None, None)), ({"metric": "manhattan"}, (0, 2, None, None)),
         ({"types": TYPES, "weights": WEIGHTS}, (1, 0, TYPES, WEIGHTS))]


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestOneAgainstAll:
    # Pieces of one row, of a few rows, and of the whole table; the reference
    # row first, inside a piece and last.
    @pytest.mark.parametrize("piece_elements, threads, reference", [
        (7, 2, 0), (7 * 5, 3, 0), (7 * 5, 4, 57), (7 * 11, 8, 299), (1 << 18, 5, 120), (7 * 3, 1, 13),
    ])
    @pytest.mark.parametrize("kwargs, call", MODES)
    def test_threads_and_pieces_give_the_bits_of_one_call(self, monkeypatch, piece_elements, threads, reference,
                                                           kwargs, call):
        monkeypatch.setattr(plovrin.one_against_all, "PIECE_ELEMENTS", piece_elements)
        X = awkward_data(np.random.default_rng(threads + reference), 300, 7)
        got = plovrin.dissimilarity(X, threads=threads, reference=reference, **kwargs)
        assert np.array_equal(bits(got), bits(direct_against(X, reference, *call)))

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

    def test_more_threads_than_rows(self):
        X = np.array([[0.0], [3.0], [1.0]])
        assert list(plovrin.dissimilarity(X, threads=16)) == [3.0, 1.0]
        assert list(plovrin.pairwise(X, threads=16)) == [3.0, 1.0, 2.0]
