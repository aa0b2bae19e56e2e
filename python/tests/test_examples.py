"""The examples run: those of the public docstrings, which also have the
sections a reader looks for, and examples/dendrogram.py, on a table of
patients, drawing its PNG: the repository's examples/patients.csv, and a
smaller table of its own."""

import doctest
import inspect
import os
import struct
import subprocess
import sys

import pytest

import plovrin
import plovrin.dask
from helpers import LIBRARY_PATH

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "examples", "dendrogram.py")
SMALL = """name,smoker,female,blood,age,temperature
ann,yes,yes,A,34,37.2
bob,no,no,A,41,38.9
cat,yes,yes,O,29,36.6
dan,no,no,B,52,39.0
eve,no,yes,AB,45,36.9
"""
PUBLIC = [("plovrin", plovrin)]
PUBLIC += [("plovrin." + name, getattr(plovrin, name)) for name in plovrin.__all__]
PUBLIC += [("plovrin.dask." + name, getattr(plovrin.dask, name)) for name in plovrin.dask.__all__]


@pytest.mark.parametrize("name, thing", [pytest.param(name, thing, id=name) for name, thing in PUBLIC
                                         if callable(thing) or inspect.ismodule(thing)])
def test_the_docstrings_examples_run(name, thing):
    if inspect.ismodule(thing):
        sections = ()
    elif inspect.isfunction(thing):
        takes = ("Parameters",) if inspect.signature(thing).parameters else ()
        sections = takes + ("Returns", "Raises", "Examples")
    else:
        sections = ("Examples",)
    for section in sections:
        assert "\n    %s\n    %s\n" % (section, "-" * len(section)) in thing.__doc__, (name, section)
    output = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for test in doctest.DocTestFinder(recurse=inspect.isclass(thing)).find(thing, name, globs={}):
        runner.run(test, out=output.append)
    assert runner.tries > 0 and runner.failures == 0, "".join(output)


def repository_table(tmp_path):
    return os.path.join(ROOT, "examples", "patients.csv")


def small_table(tmp_path):
    path = tmp_path / "patients.csv"
    path.write_text(SMALL, encoding="utf-8")
    return str(path)


@pytest.mark.parametrize("table", [repository_table, small_table])
def test_the_script_clusters_every_patient_and_writes_a_png(tmp_path, table):
    pytest.importorskip("matplotlib")
    pytest.importorskip("pandas")
    patients, picture = table(tmp_path), tmp_path / "tree.png"
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"), PLOVRIN_LIBRARY=LIBRARY_PATH)
    run = subprocess.run([sys.executable, SCRIPT, patients, str(picture)], env=env, capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""
    lines = run.stdout.splitlines()
    assert [line.split(":")[0] for line in lines] == ["cluster 1", "cluster 2"]
    members = [name for line in lines for name in line.split(": ")[1].split(", ")]
    with open(patients, encoding="utf-8") as f:
        names = [line.split(",")[0] for line in f.read().splitlines()[1:]]
    assert sorted(members) == sorted(names) and len(names) >= 5
    data = picture.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    assert struct.unpack(">II", data[16:24]) == (640, 360)
