"""The Python binding: bit equality with the library called directly, array
handling without needless copies, refusals of unusable input, agreement with
scipy, concurrent calls, and how the library is found."""

import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from scipy.spatial.distance import cdist

import plovrin
from helpers import LIBRARY_PATH, RecordingLibrary, awkward_data, bits, direct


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


class TestRefusals:
    @pytest.mark.parametrize("X, kwargs, error, message", [
        ([1.0, 2.0], {}, ValueError, r"data must be 2-D \(observations by variables\), not 1-D"),
        (np.zeros((2, 2, 2)), {}, ValueError, "not 3-D"),
        ([["a", "b"], ["c", "d"]], {}, ValueError,
         r"data row 0, column 0: 'a' is text, not a number \(metric mode reads numbers; give types"),
        ([[1, "2"], [2, 3]], {"types": ["quant", "quant"]}, ValueError,
         r"data row 0, column 1: '2' is text, not a number \(a quantitative column holds numbers\)"),
        ([[1, {}], [2, 3]], {}, TypeError, r"data row 0, column 1: {} is not a real number"),
        (np.ones((2, 2), dtype=complex), {}, TypeError, "data must be real numbers or text, not complex128"),
        (np.zeros((2, 2)), {"metric": "cosine"}, ValueError, r"unknown metric 'cosine' \(euclidean or manhattan\)"),
        (np.zeros((2, 2)), {"weights": [1, 1]}, ValueError, "weights apply to mixed mode only"),
        (np.zeros((2, 2)), {"types": [1, 2], "metric": "euclidean"}, ValueError, "metric applies to metric mode"),
        (np.zeros((2, 2)), {"types": [1]}, ValueError, "types has 1 entries but the data has 2 variables"),
        (np.zeros((2, 2)), {"types": ["asym", "ordinal"]}, ValueError, "unknown type 'ordinal'"),
        (np.zeros((2, 2)), {"types": [1, 2**31]}, ValueError, "type code 2147483648 does not fit in 32 bits"),
        (np.zeros((2, 2)), {"types": [1, -2**31 - 1]}, ValueError, "does not fit in 32 bits"),
        (np.zeros((2, 2)), {"types": [1, True]}, TypeError, "a type is a name or an integer code, not True"),
        (np.zeros((2, 2)), {"types": [1, 2.0]}, TypeError, "not 2.0"),
        (np.zeros((2, 2)), {"types": "as"}, TypeError, "not a string"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": [1]}, ValueError, r"one entry per variable \(2\)"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": [[1, 1]]}, ValueError, r"not of shape \(1, 2\)"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": ["a", "b"]}, TypeError, "weights must be real numbers"),
        (np.zeros((2, 2)), {"types": [1, 2], "weights": "ab"}, TypeError, "weights must be real numbers, not a string"),
    ])
    def test_unusable_input_is_refused_before_the_call(self, X, kwargs, error, message):
        lib = RecordingLibrary()
        with pytest.raises(error, match=message):
            plovrin.dissimilarity(X, library=lib, **kwargs)
        assert lib.calls == []

    @pytest.mark.parametrize("shape", [(2**31, 1), (2, 2**31)])
    def test_counts_beyond_32_bits(self, shape):
        huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=shape, strides=(0, 0))
        with pytest.raises(ValueError, match="each count must be at most 2147483647"):
            plovrin.dissimilarity(huge)

    def test_a_missing_library_file(self, tmp_path):
        with pytest.raises(OSError):
            plovrin.load_library(tmp_path / "libplovrin.so")
        with pytest.raises(OSError):
            plovrin.dissimilarity([[0], [1]], library=str(tmp_path / "libplovrin.so"))

    def test_a_library_that_is_neither_a_path_nor_loaded(self):
        with pytest.raises(TypeError, match="library must be a Library or the path of one, not 3"):
            plovrin.dissimilarity([[0], [1]], library=3)


class TestScipy:
    @pytest.mark.parametrize("metric, scipy_metric", [("euclidean", "euclidean"), ("manhattan", "cityblock")])
    def test_metric_mode_agrees_with_cdist(self, metric, scipy_metric):
        rng = np.random.default_rng(11)
        X = rng.normal(size=(500, 13)) * rng.choice([1e-3, 1.0, 1e3], size=13)
        got = plovrin.dissimilarity(X, metric)
        expected = cdist(X[:1], X[1:], scipy_metric)[0]
        np.testing.assert_allclose(got, expected, rtol=1e-12, atol=0)


class TimingLibrary(RecordingLibrary):
    """Records when each call enters and leaves the library."""

    def cldaisy(self, *addresses):
        start = time.perf_counter()
        self.real.cldaisy(*addresses)
        self.calls.append((start, time.perf_counter()))


class TestInterpreterLock:
    def test_other_threads_run_while_a_call_computes(self):
        X = np.asfortranarray(np.random.default_rng(5).random(size=(400_000, 20)))
        lib = TimingLibrary()
        stamps, done = [], threading.Event()

        def count():
            while not done.is_set():
                stamps.append(time.perf_counter())

        counter = threading.Thread(target=count)
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1e-4)
        counter.start()
        try:
            got = plovrin.dissimilarity(X, types=[4] * 20, library=lib)
        finally:
            done.set()
            counter.join()
            sys.setswitchinterval(interval)
        (start, end), = lib.calls
        # Holding the interpreter lock through the call would stop the
        # counting thread for the whole call: one gap as long as the call.
        inside = [start] + [t for t in stamps if start < t < end] + [end]
        assert np.diff(inside).max() < 0.5 * (end - start), (np.diff(inside).max(), end - start)
        assert np.array_equal(bits(got), bits(direct(X, 1, 0, [4] * 20, [1.0] * 20)))


class TestDiscovery:
    @pytest.mark.parametrize("form", [str, pathlib.Path, plovrin.load_library])
    def test_library_given_as_a_path_or_loaded(self, form):
        X = [[0, 0], [3, 4], [1, 1]]
        library = form(LIBRARY_PATH)
        assert list(bits(plovrin.dissimilarity(X, library=library))) == [0x4014000000000000, 0x3FF6A09E667F3BCD]
        assert list(bits(plovrin.pairwise(X, "manhattan", library=library))) == [
            0x401C000000000000, 0x4000000000000000, 0x4014000000000000]
        assert list(plovrin.nearest(X, 1, library=library).rows) == [2]

    def run_python(self, code, env):
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)

    def test_library_next_to_the_package(self, tmp_path):
        package = tmp_path / "plovrin"
        shutil.copytree(os.path.dirname(plovrin.__file__), package)
        shutil.copy(LIBRARY_PATH, package / "libplovrin.so")
        env = {k: v for k, v in os.environ.items() if k not in ("PLOVRIN_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(tmp_path)
        run = self.run_python(
            "import plovrin; print(plovrin.load_library().path); print(plovrin.dissimilarity([[0, 0], [3, 4]]))",
            env)
        assert run.returncode == 0, run.stderr
        assert run.stdout == "%s\n[5.]\n" % (package / "libplovrin.so")

    def test_no_library_anywhere(self, tmp_path):
        package = tmp_path / "plovrin"
        shutil.copytree(os.path.dirname(plovrin.__file__), package)
        env = {k: v for k, v in os.environ.items() if k not in ("PLOVRIN_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(tmp_path)
        run = self.run_python("import plovrin; plovrin.dissimilarity([[0], [1]])", env)
        assert run.returncode != 0
        assert "OSError: cannot find the plovrin library next to the package" in run.stderr
