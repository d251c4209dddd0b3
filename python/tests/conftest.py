"""The files of the Python tests, made by the project's writer, and the built commands.

CTest gives the commands' paths in the environment: KOVRAST_EXE (kovrast),
KOVRAST_MAKE_EXAMPLE (the bundled example's maker), KOVRAST_PY_FIXTURES
(make_fixtures.cpp), KOVRAST_CMAKE and KOVRAST_BUILD_DIR (to install the
build).
"""
import os
import subprocess

import pytest


def command(name):
    path = os.environ.get(name)
    if not path:
        pytest.fail(f"{name} is not set: run the tests through ctest")
    return path


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """walker.dcc (4 directions of 12 frames) with its act1.dat, and random-S.dcc of the seeded animations."""
    folder = tmp_path_factory.mktemp("files")
    subprocess.run([command("KOVRAST_MAKE_EXAMPLE"), str(folder)], check=True, capture_output=True)
    subprocess.run([command("KOVRAST_PY_FIXTURES"), str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def dcc_files(files):
    return sorted(files.glob("*.dcc"))


def run_kovrast(dcc, folder):
    """kovrast on `dcc` with `folder` as its working directory: (status, standard output)."""
    done = subprocess.run([command("KOVRAST_EXE"), str(dcc)], cwd=folder, capture_output=True)
    return done.returncode, done.stdout.decode("latin-1")
