"""The library as the package finds, loads and calls it: given as a path or
loaded, next to the package, named nowhere; and each call releases the
interpreter lock."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import plovrin
from helpers import LIBRARY_PATH, RecordingLibrary, bits, direct
from plovrin._version import LIBRARY_FILE, LOOPS_FILE

LOOPS_PATH = os.path.join(os.path.dirname(os.path.realpath(LIBRARY_PATH)), LOOPS_FILE)


@pytest.mark.skipif(shutil.which("readelf") is None, reason="needs readelf")
def test_the_name_the_package_ships_the_library_under_is_its_soname():
    dynamic = subprocess.run(["readelf", "-dW", LIBRARY_PATH], capture_output=True, text=True, check=True).stdout
    assert re.findall(r"\(SONAME\)\s+Library soname: \[(.*)\]", dynamic) == [LIBRARY_FILE]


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
        # As an installed package holds both libraries.
        package = tmp_path / "plovrin"
        shutil.copytree(os.path.dirname(plovrin.__file__), package)
        shutil.copy(LIBRARY_PATH, package / "libplovrin.so")
        shutil.copy(LOOPS_PATH, package / LOOPS_FILE)
        env = {k: v for k, v in os.environ.items() if k not in ("PLOVRIN_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(tmp_path)
        run = self.run_python(
            "import plovrin; print(plovrin.load_library().path); print(plovrin.dissimilarity([[0, 0], [3, 4]]))",
            env)
        assert run.returncode == 0, run.stderr
        assert run.stdout == "%s\n[5.]\n" % (package / "libplovrin.so")

    def test_a_library_without_the_loop_library(self, tmp_path):
        package = tmp_path / "plovrin"
        shutil.copytree(os.path.dirname(plovrin.__file__), package)
        shutil.copy(LIBRARY_PATH, package / "libplovrin.so")
        env = {k: v for k, v in os.environ.items() if k not in ("PLOVRIN_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(tmp_path)
        run = self.run_python("import plovrin; plovrin.dissimilarity([[0], [1]])", env)
        assert run.returncode != 0
        assert ("OSError: cannot find the plovrin loop library %s beside the package or the library (%s)"
                % (LOOPS_FILE, package)) in run.stderr

    def test_no_library_anywhere(self, tmp_path):
        package = tmp_path / "plovrin"
        shutil.copytree(os.path.dirname(plovrin.__file__), package)
        env = {k: v for k, v in os.environ.items() if k not in ("PLOVRIN_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(tmp_path)
        run = self.run_python("import plovrin; plovrin.dissimilarity([[0], [1]])", env)
        assert run.returncode != 0
        assert "OSError: cannot find the plovrin library next to the package" in run.stderr

    def test_a_missing_library_file(self, tmp_path):
        with pytest.raises(OSError):
            plovrin.load_library(tmp_path / "libplovrin.so")
        with pytest.raises(OSError):
            plovrin.dissimilarity([[0], [1]], library=str(tmp_path / "libplovrin.so"))

    def test_a_library_that_is_neither_a_path_nor_loaded(self):
        with pytest.raises(TypeError, match="library must be a Library or the path of one, not 3"):
            plovrin.dissimilarity([[0], [1]], library=3)


class TimingLibrary(RecordingLibrary):
    """Records when each call enters and leaves the library."""

    def cldaisy(self, *addresses):
        start = time.perf_counter()
        self.real.cldaisy(*addresses)
        self.calls.append((start, time.perf_counter()))


class TestInterpreterLock:
    def longest_pause(self, X):
        """(the longest pause of a counting thread during one library call,
        as a share of the call; the call's results)."""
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
        inside = [start] + [t for t in stamps if start < t < end] + [end]
        return np.diff(inside).max() / (end - start), got

    def test_other_threads_run_while_a_call_computes(self):
        X = np.asfortranarray(np.random.default_rng(5).random(size=(400_000, 20)))
        # Holding the interpreter lock through the call would stop the
        # counting thread for the whole call, every time: one pause as long
        # as the call. On a busy machine the system may pause the counter
        # for a while itself, so the best of three calls is what counts.
        pauses = []
        for _ in range(3):
            pause, got = self.longest_pause(X)
            assert np.array_equal(bits(got), bits(direct(X, 1, 0, [4] * 20, [1.0] * 20)))
            pauses.append(pause)
            if pause < 0.5:
                break
        assert min(pauses) < 0.5, pauses
