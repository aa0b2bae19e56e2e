"""Runs the usage examples of the README's hosts section and compares what
each prints with the output block that follows it.

An example is a fenced block (sh, c, cpp, fortran or python) directly followed
by a ```text block; a cpp example is built with the cmake block before it.

  readme_examples.py README.md PREFIX WORKDIR
      the sh, c, cpp and fortran examples, against a tree installed in PREFIX
  readme_examples.py --python PYTHON README.md WORKDIR
      the python examples, run by PYTHON (the interpreter of an environment
      that plovrin was installed into) in WORKDIR, with a copy of the
      repository's examples/ directory and no PYTHONPATH or library path
"""

import os
import re
import shutil
import subprocess
import sys

SECTION = "## Hosts:"
NATIVE = ("sh", "c", "cpp", "fortran")


def blocks(readme):
    text = open(readme, encoding="utf-8").read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + 1)
    section = text[start:] if end < 0 else text[start:end]
    return [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```$", section, re.S | re.M)]


def run(command, env, cwd, **kwargs):
    done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s%s" % (command, done.returncode, done.stdout, done.stderr))
    return done.stdout


def examples(readme, languages):
    """(position, language, code, expected output) of each example."""
    found = blocks(readme)
    for k, (language, code) in enumerate(found):
        if language in languages and k + 1 < len(found) and found[k + 1][0] == "text":
            yield k, language, code, found[k + 1][1]


def check(language, got, expected):
    if got != expected:
        raise RuntimeError("the %s example printed\n%s\ninstead of\n%s" % (language, got, expected))
    print("README %s example: output matches" % language)


def clean_environment():
    return {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PLOVRIN_LIBRARY", "PYTHONPATH")}


def python_examples(python, readme, work):
    root = os.path.dirname(os.path.abspath(readme))
    tried = 0
    for k, language, code, expected in examples(readme, ("python",)):
        here = os.path.join(work, "%02d-python" % k)
        shutil.copytree(os.path.join(root, "examples"), os.path.join(here, "examples"))
        check(language, run([python, "-c", code], clean_environment(), here), expected)
        tried += 1
    if not tried:
        raise RuntimeError("the README has no runnable python example")


def main(readme, prefix, work):
    root = os.path.dirname(os.path.abspath(readme))
    lib = os.path.join(prefix, "lib")
    env = clean_environment()
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env["PATH"]
    env["PKG_CONFIG_PATH"] = os.path.join(lib, "pkgconfig")
    linked = dict(env, LD_LIBRARY_PATH=lib)
    flags = run(["pkg-config", "--cflags", "--libs", "plovrin"], env, root).split()

    found = blocks(readme)
    tried = set()
    for k, language, code, expected in examples(readme, NATIVE):
        here = os.path.join(work, "%02d-%s" % (k, language))
        os.makedirs(here)
        if language == "sh":
            # The tool alone: no library path but its own run path.
            got = run(["bash", "-euo", "pipefail", "-c", code], env, root)
        elif language == "c":
            open(os.path.join(here, "example.c"), "w").write(code)
            run(["cc", "example.c"] + flags + ["-o", "example"], env, here)
            got = run(["./example"], linked, here)
        elif language == "fortran":
            open(os.path.join(here, "example.f90"), "w").write(code)
            run(["gfortran", "example.f90"] + flags + ["-o", "example"], env, here)
            got = run(["./example"], linked, here)
        elif language == "cpp":
            assert found[k - 1][0] == "cmake", "a cpp example needs its cmake block before it"
            open(os.path.join(here, "CMakeLists.txt"), "w").write(found[k - 1][1])
            open(os.path.join(here, "main.cpp"), "w").write(code)
            run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix], env, here)
            run(["cmake", "--build", "build"], env, here)
            got = run([os.path.join("build", "example")], linked, here)
        check(language, got, expected)
        tried.add(language)
    missing = set(NATIVE) - tried
    if missing:
        raise RuntimeError("the README has no runnable example for: %s" % ", ".join(sorted(missing)))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--python"]:
        python_examples(*sys.argv[2:5])
    else:
        main(*sys.argv[1:4])
