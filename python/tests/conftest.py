"""The files of the Python tests, made by the project's writer, and the built commands.

CTest gives the commands' paths in the environment: KOVRAST_EXE (kovrast, with
kovrast-pack and kovrast-batch beside it), KOVRAST_MAKE_EXAMPLE (the bundled
example's maker), KOVRAST_PY_FIXTURES (make_fixtures.cpp) and KOVRAST_CMAKE (the CMake
that builds the wheel). Run directly
(PYTHONPATH=build/python /usr/bin/python3 -m pytest python/tests), the tests
take them from the build tree that the imported module lies in.
"""
import os
import pathlib
import shutil
import subprocess

import pytest

import kovrast


def _build_tree():
    """The build tree of the imported module (BUILD/python/kovrast), or None when it is installed."""
    build = pathlib.Path(kovrast.__file__).resolve().parent.parent.parent
    return build if (build / "CMakeCache.txt").exists() else None


# Where each command lies in a build tree.
_IN_BUILD_TREE = {
    "KOVRAST_EXE": "bin/kovrast",
    "KOVRAST_MAKE_EXAMPLE": "examples/kovrast_make_example",
    "KOVRAST_PY_FIXTURES": "python/kovrast_py_fixtures",
}

# What the `files` fixture holds: the bundled example and make_fixtures' seeded animations.
RANDOM_SEEDS = (3, 11, 29, 47, 61)
DCC_NAMES = ["walker.dcc"] + [f"random-{seed}.dcc" for seed in RANDOM_SEEDS]


def command(name):
    path = os.environ.get(name)
    if path:
        return path
    build = _build_tree()
    if name == "KOVRAST_CMAKE":
        return shutil.which("cmake") or pytest.fail("no cmake on PATH")
    if build is not None and (build / _IN_BUILD_TREE[name]).exists():
        return str(build / _IN_BUILD_TREE[name])
    pytest.fail(f"{name} is not set and the module is not in a build tree: run the tests through ctest")


def companion(name):
    """A command built beside kovrast (kovrast-pack, kovrast-batch)."""
    return os.path.join(os.path.dirname(command("KOVRAST_EXE")), name)


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """walker.dcc (4 directions of 12 frames) with its act1.dat, and random-S.dcc of the seeded animations."""
    folder = tmp_path_factory.mktemp("files")
    subprocess.run([command("KOVRAST_MAKE_EXAMPLE"), str(folder)], check=True, capture_output=True)
    subprocess.run([command("KOVRAST_PY_FIXTURES"), str(folder)] + [str(s) for s in RANDOM_SEEDS], check=True)
    return folder


@pytest.fixture(scope="session")
def dcc_files(files):
    return [files / name for name in DCC_NAMES]


def run_kovrast(dcc, folder):
    """kovrast on `dcc` with `folder` as its working directory: (status, standard output)."""
    done = subprocess.run([command("KOVRAST_EXE"), str(dcc)], cwd=folder, capture_output=True)
    return done.returncode, done.stdout.decode("latin-1")


def unpack(dcc, folder, palette_file):
    """The folder that kovrast-pack packs: kovrast's frames of `dcc`, its report.txt and act1.dat."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(palette_file, folder / "act1.dat")
    status, report = run_kovrast(dcc, folder)
    assert status == 0, report
    (folder / "report.txt").write_bytes(report.encode("latin-1"))
    return folder


def kovrast_pack(folder, out, *options):
    """kovrast-pack FOLDER OUT: its summary on standard error."""
    done = subprocess.run([companion("kovrast-pack"), *options, str(folder), str(out)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done.stderr
