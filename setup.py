"""Build steps of the Python package (its metadata is in pyproject.toml).

The library is built with the project's release preset in setuptools' own
build directory and shipped inside the package under its soname
(libplovrin.so.MAJOR), with the loop library it calls the routine through
(libplovrin_loops.so) and a copy of VERSION; the package's _version.py
names both files. The wheel is tagged for the
platform: manylinux for the newest glibc version the library's symbols ask
for (2.17 at the least), after checking that it needs nothing but libc.
"""

import os
import re
import runpy
import shutil
import subprocess
import sysconfig

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

ROOT = os.path.dirname(os.path.abspath(__file__))
# The module imports nothing of the package, so it runs by itself here.
_files = runpy.run_path(os.path.join(ROOT, "python", "plovrin", "_version.py"))
LIBRARY, LOOPS = _files["LIBRARY_FILE"], _files["LOOPS_FILE"]
# The oldest glibc of the manylinux2014 policy, the floor of today's tools.
OLDEST_GLIBC = (2, 17)


class build_py_with_library(build_py):
    def run(self):
        # setuptools keeps its build directory between builds: a module since
        # removed from the source would still be shipped.
        shutil.rmtree(os.path.join(self.build_lib, "plovrin"), ignore_errors=True)
        super().run()
        cmake_dir = os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp), "cmake")
        subprocess.run(["cmake", "--preset", "release", "-B", cmake_dir, "-DPLOVRIN_BUILD_TESTS=OFF"],
                       cwd=ROOT, check=True)
        jobs = str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", cmake_dir, "--target", "plovrin", "plovrin_loops_shared",
                        "--parallel", jobs], check=True)
        package = os.path.join(self.build_lib, "plovrin")
        for name in (LIBRARY, LOOPS):
            # The real file behind the soname link: a wheel holds no links.
            shutil.copyfile(os.path.realpath(os.path.join(cmake_dir, "src", name)), os.path.join(package, name))
            os.chmod(os.path.join(package, name), 0o755)
        shutil.copyfile(os.path.join(ROOT, "VERSION"), os.path.join(package, "VERSION"))


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def platform_tag(libraries):
    """manylinux_2_Y_ARCH, Y the newest glibc version the libraries ask for."""
    glibc = OLDEST_GLIBC
    for library in libraries:
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", readelf("-d", library))
        if needed != ["libc.so.6"]:
            raise RuntimeError("%s needs %s; a wheel may ship a library that needs libc only" % (library, needed))
        for major, minor in re.findall(r"Name: GLIBC_(\d+)\.(\d+)", readelf("-V", library)):
            glibc = max(glibc, (int(major), int(minor)))
    arch = sysconfig.get_platform().split("-", 1)[1].replace("-", "_").replace(".", "_")
    return "manylinux_%d_%d_%s" % (glibc[0], glibc[1], arch)


class with_library(Distribution):
    # The package holds a compiled library: it belongs to one platform and is
    # installed as such, at the root of the wheel.
    def has_ext_modules(self):
        return True


class platform_wheel(bdist_wheel):
    def get_tag(self):
        # ctypes needs no particular interpreter or ABI, only this platform.
        build_lib = self.get_finalized_command("build").build_lib
        return "py3", "none", platform_tag([os.path.join(build_lib, "plovrin", name) for name in (LIBRARY, LOOPS)])


setup(distclass=with_library, cmdclass={"build_py": build_py_with_library, "bdist_wheel": platform_wheel})
