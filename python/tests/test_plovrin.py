"""The Python binding: bit equality with the library called directly, array
handling without needless copies, refusals of unusable input, agreement with
scipy, concurrent calls, and how the library is found."""

import ctypes
import os
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from scipy.spatial.distance import cdist

import plovrin

LIBRARY_PATH = os.environ["PLOVRIN_LIBRARY"]


def bits(a):
    return np.asarray(a, dtype=np.float64).view(np.uint64)


def direct(X, mode, metric=0, types=None, weights=None):
    """cldaisy_ called through ctypes with the caller's own storage."""
    routine = ctypes.CDLL(LIBRARY_PATH).cldaisy_
    routine.restype = None
    X = np.asfortranarray(X, dtype=np.float64)
    nobs, nvar = X.shape
    out = np.full(max(nobs - 1, 0), 12345.0)
    i32 = ctypes.c_int32
    t = None if types is None else np.ascontiguousarray(types, dtype=np.int32).ctypes.data_as(ctypes.c_void_p)
    w = None if weights is None else np.ascontiguousarray(weights, dtype=np.float64).ctypes.data_as(ctypes.c_void_p)
    routine(ctypes.byref(i32(nobs)), ctypes.byref(i32(nvar)), X.ctypes.data_as(ctypes.c_void_p), None, w, None,
            ctypes.byref(i32(mode)), t, ctypes.byref(i32(metric)), None, out.ctypes.data_as(ctypes.c_void_p))
    return out


def awkward_data(rng, nobs, nvar):
    """Random values with binary values, repeats, NaNs with payloads, signed
    zeros, infinities and subnormals mixed in."""
    X = rng.normal(size=(nobs, nvar)) * 10.0 ** rng.integers(-3, 4, size=(nobs, nvar))
    pick = rng.random(size=X.shape)
    X[pick < 0.3] = rng.integers(0, 2, size=X.shape)[pick < 0.3]
    specials = np.array([0x7FF0000000000123, 0xFFF8000000000456, 0x8000000000000000, 0x7FF0000000000000,
                         0xFFF0000000000000, 0x0000000000000001], dtype=np.uint64).view(np.float64)
    mask = pick > 0.97
    X[mask] = rng.choice(specials, size=mask.sum())
    X[rng.integers(1, nobs, size=nobs // 4), :] = X[0, :]
    return X


class TestBitEquality:
    @pytest.mark.parametrize("seed", [1, 2, 3])
    def test_both_modes_match_the_library_called_directly(self, seed):
        rng = np.random.default_rng(seed)
        X = awkward_data(rng, 200, 7)
        types = np.array([1, 2, 3, 4, 0, -5, 9], dtype=np.int32)
        weights = np.array([1.0, 0.5, 2.0, 0.25, 3.0, 1.0, np.inf if seed == 3 else 1.5])
        assert np.array_equal(bits(plovrin.dissimilarity(X)), bits(direct(X, 0, 1)))
        assert np.array_equal(bits(plovrin.dissimilarity(X, "manhattan")), bits(direct(X, 0, 2)))
        got = plovrin.dissimilarity(X, types=types, weights=weights)
        assert np.array_equal(bits(got), bits(direct(X, 1, 0, types, weights)))
        named = ["asym", "sym", "nominal", "quant", 0, -5, 9]
        assert np.array_equal(bits(plovrin.dissimilarity(X, types=named, weights=weights)), bits(got))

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


class RecordingLibrary:
    """Passes every call on to the real library and keeps its addresses."""

    def __init__(self):
        self.real = plovrin.load_library(LIBRARY_PATH)
        self.calls = []

    def cldaisy(self, *addresses):
        self.calls.append(addresses)
        self.real.cldaisy(*addresses)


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
        ([["a", "b"], ["c", "d"]], {}, TypeError, "data must be real numbers, not <U1"),
        ([[1, None], [2, 3]], {}, TypeError, "data must be real numbers, not object"),
        (np.ones((2, 2), dtype=complex), {}, TypeError, "data must be real numbers, not complex128"),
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


class TestScipy:
    @pytest.mark.parametrize("metric, scipy_metric", [("euclidean", "euclidean"), ("manhattan", "cityblock")])
    def test_metric_mode_agrees_with_cdist(self, metric, scipy_metric):
        rng = np.random.default_rng(11)
        X = rng.normal(size=(500, 13)) * rng.choice([1e-3, 1.0, 1e3], size=13)
        got = plovrin.dissimilarity(X, metric)
        expected = cdist(X[:1], X[1:], scipy_metric)[0]
        np.testing.assert_allclose(got, expected, rtol=1e-12, atol=0)


class TestThreads:
    def test_calls_run_side_by_side(self):
        rng = np.random.default_rng(5)
        X = np.asfortranarray(rng.random(size=(400_000, 20)))
        types = [4] * 20
        expected = plovrin.dissimilarity(X, types=types)
        spans, results = {}, {}

        def work(name):
            start = time.perf_counter()
            results[name] = plovrin.dissimilarity(X, types=types)
            spans[name] = (start, time.perf_counter())

        threads = [threading.Thread(target=work, args=(n,)) for n in ("a", "b")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name in ("a", "b"):
            assert np.array_equal(bits(results[name]), bits(expected))
        (a0, a1), (b0, b1) = spans["a"], spans["b"]
        overlap = min(a1, b1) - max(a0, b0)
        # Holding the interpreter lock through a call would keep the calls
        # apart but for a switch interval.
        assert overlap > 0.5 * min(a1 - a0, b1 - b0), (spans, sys.getswitchinterval())


class TestDiscovery:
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
