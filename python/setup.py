"""The build of the kovrast package for pip and python3 -m build (pyproject.toml says what it is).

The compiled half, kovrast._kovrast, is the CMake target _kovrast of the
project tree that this folder lies in: configured for the interpreter that
runs the build (optimised, without the tests), built, and its shared object
put into the package. The version is the project's own, from the top
CMakeLists.txt's project(VERSION ...).

CMAKE_BUILD_PARALLEL_LEVEL sets the job count (default 4); KOVRAST_CMAKE_ARGS
adds arguments to the configure (split at blanks).
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"^\s*project\(\s*kovrast\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not found:
        sys.exit(f"setup.py: no project(kovrast VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds: the target of that name."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        destination = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DKOVRAST_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, AttributeError):
            pass  # CMake looks for pybind11 where it looks for packages
        configure += os.environ.get("KOVRAST_CMAKE_ARGS", "").split()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(self.parallel or 4)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "-j", jobs], check=True)
        # The target lands in the build tree's package folder (python/CMakeLists.txt), named with the
        # interpreter's suffix for extension modules, as here.
        built = build / "python" / "kovrast" / destination.name
        if not built.exists():
            sys.exit(f"setup.py: CMake built no {built}; see the configure's messages above "
                     "(the module needs the interpreter's headers and pybind11)")
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("kovrast._kovrast", "_kovrast")],
    cmdclass={"build_ext": CMakeBuild},
)
