"""One row against all the others: bit equality with the library called
directly, any reference row, a matrix passed without a copy where it can
be, pieces of a table against a shipped reference row, and agreement with
scipy."""

import numpy as np
import pytest
from scipy.spatial.distance import cdist

import plovrin
from helpers import MEASURES, RecordingLibrary, awkward_data, bits, direct, direct_against, measures


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestBitEquality:
    @pytest.mark.parametrize("seed", [1, 2, 3])
    def test_both_modes_match_the_library_called_directly(self, seed):
        rng = np.random.default_rng(seed)
        X = awkward_data(rng, 200, 7)
        types = np.array([1, 2, 3, 4, 0, -5, 9], dtype=np.int32)
        weights = np.array([1.0, 0.5, 2.0, 0.25, 3.0, 1.0, np.inf if seed == 3 else 1.5])
        assert np.array_equal(bits(plovrin.dissimilarity(X)), bits(direct(X, 0, 1)))
        assert np.array_equal(bits(plovrin.dissimilarity(X, "manhattan")), bits(direct(X, 0, 2)))
        got = plovrin.dissimilarity(X, types=types, weights=weights, check_weights=False)
        assert np.array_equal(bits(got), bits(direct(X, 1, 0, types, weights)))
        named = ["asym", "sym", "nominal", "quant", 0, -5, 9]
        again = plovrin.dissimilarity(X, types=named, weights=weights, check_weights=False)
        assert np.array_equal(bits(again), bits(got))

    def test_known_answers(self):
        X = [[0, 0], [3, 4], [1, 1]]
        assert list(bits(plovrin.dissimilarity(X))) == [0x4014000000000000, 0x3FF6A09E667F3BCD]
        assert list(bits(plovrin.dissimilarity(X, "manhattan"))) == [0x401C000000000000, 0x4000000000000000]
        patients = [[0, 0, 7, 1.5], [0, 1, 7, 4.0]]
        got = plovrin.dissimilarity(patients, types=[1, 2, 3, 5], weights=[1, 1, 2, 0.5])
        assert list(bits(got)) == [0x3FE4924924924925]  # 2.25 / 3.5
        assert list(bits(plovrin.dissimilarity([[1], [2]], types=["nominal"], weights=[0.5]))) == [
            0xBFF0000000000000]

    def test_nan_payloads_and_signs_survive_the_conversion(self):
        nan = np.array([0x7FF0000000000123], dtype=np.uint64).view(np.float64)[0]
        X = np.array([[0.0, 1.0], [nan, 1.0], [-0.0, 1.0]])  # C order: converted
        assert list(bits(plovrin.dissimilarity(X, "manhattan"))) == [0x7FF8000000000123, 0]
        assert list(bits(plovrin.dissimilarity(X))) == [0x7FF8000000000000, 0]

    def test_every_array_like_gives_the_same_bits(self):
        rng = np.random.default_rng(7)
        X = np.asfortranarray(rng.integers(-50, 50, size=(30, 4)).astype(np.float64))
        expected = bits(plovrin.dissimilarity(X))
        wide = np.zeros((30, 8))
        wide[:, ::2] = X
        for form in (X.tolist(), np.ascontiguousarray(X), X.astype(np.int64), X.astype(np.float32),
                     X.astype(">f8"), wide[:, ::2], X.T.copy().T):
            assert np.array_equal(bits(plovrin.dissimilarity(form)), expected)
        assert np.array_equal(bits(plovrin.dissimilarity([[True, False], [False, False]], "manhattan")),
                              bits([1.0]))

    def test_too_few_observations_and_no_variables(self):
        assert plovrin.dissimilarity(np.zeros((0, 3))).shape == (0,)
        assert plovrin.dissimilarity(np.zeros((1, 3))).shape == (0,)
        for kwargs in ({}, {"types": []}):
            assert list(bits(plovrin.dissimilarity(np.zeros((4, 0)), **kwargs))) == [0xBFF0000000000000] * 3


class TestReferenceRow:
    @pytest.mark.parametrize("reference", [0, 2, 4])
    @pytest.mark.parametrize("threads", [1, 3])
    def test_any_row_is_the_reference_and_the_others_keep_their_order(self, reference, threads):
        nan_payload = np.array([0x7FF0000000000077], dtype=np.uint64).view(np.float64)[0]
        X = np.array([[0, 1, 2.5], [1, 1, nan_payload], [1, 0, -3], [0, 0, np.inf], [1, 1, 7]])
        for kwargs, call in measures([1, 2, 4], None).values():
            got = plovrin.dissimilarity(X, reference=reference, threads=threads, **kwargs)
            assert np.array_equal(bits(got), bits(direct_against(X, reference, *call)))


class TestZeroCopy:
    def test_fortran_ordered_float64_is_passed_as_it_is(self):
        X = np.asfortranarray(np.arange(12.0).reshape(4, 3))
        lib = RecordingLibrary()
        plovrin.dissimilarity(X, library=lib)
        plovrin.dissimilarity(X, types=[4, 4, 4], library=lib)
        assert [call[2] for call in lib.calls] == [X.ctypes.data] * 2

    def test_other_layouts_are_converted_to_a_copy(self):
        X = np.arange(12.0).reshape(4, 3)  # C order
        lib = RecordingLibrary()
        got = plovrin.dissimilarity(X, library=lib)
        assert lib.calls[0][2] != X.ctypes.data
        assert np.array_equal(bits(got), bits(plovrin.dissimilarity(np.asfortranarray(X))))


@pytest.mark.filterwarnings("ignore::plovrin.BinaryValueWarning")
class TestPieces:
    @pytest.mark.parametrize("measure", MEASURES)
    def test_pieces_against_a_shipped_reference_row(self, measure):
        kwargs, call = MEASURES[measure]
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


class TestScipy:
    @pytest.mark.parametrize("metric, scipy_metric", [("euclidean", "euclidean"), ("manhattan", "cityblock")])
    def test_metric_mode_agrees_with_cdist(self, metric, scipy_metric):
        rng = np.random.default_rng(11)
        X = rng.normal(size=(500, 13)) * rng.choice([1e-3, 1.0, 1e3], size=13)
        got = plovrin.dissimilarity(X, metric)
        expected = cdist(X[:1], X[1:], scipy_metric)[0]
        np.testing.assert_allclose(got, expected, rtol=1e-12, atol=0)
