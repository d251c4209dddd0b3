"""The package as pip installs it: the wheel that python3 -m build makes of python/, installed into a fresh
venv and used from outside the source tree."""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from conftest import command, run_kovrast

ROOT = Path(__file__).resolve().parents[2]
_MISSING = [package for module, package in (("build", "python3-build"), ("ensurepip", "python3-venv"),
                                            ("pip", "python3-pip"), ("setuptools", "python3-setuptools"),
                                            ("wheel", "python3-wheel"))
            if importlib.util.find_spec(module) is None]
pytestmark = pytest.mark.skipif(bool(_MISSING), reason=f"the wheel is built and installed with {', '.join(_MISSING)}")


def _not_read_by_the_build(folder, names):
    """What the wheel's build does not read: build trees, what pip and build leave, the tests and fuzz targets."""
    folder = Path(folder)
    left = {".git"}
    if folder == ROOT:
        left |= {name for name in names if name.startswith("build")} | {"tests", "fuzz"}
    if folder == ROOT / "python":
        left |= {"build", "dist"} | {name for name in names if name.endswith(".egg-info")}
    return left & set(names)


def _environment():
    """The environment without the build tree's module on the path or the sanitizers' runtimes (the wheel is
    built without them), with the CMake that built the tree first on PATH."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS")}
    env["PATH"] = os.path.dirname(command("KOVRAST_CMAKE")) + os.pathsep + env.get("PATH", "")
    return env


USE = r"""
import importlib.metadata, sys
import numpy as np
import kovrast, kovrast.pillow
from PIL import Image

venv, dcc, palette, version = sys.argv[1:5]
assert kovrast.__file__.startswith(venv + "/"), kovrast.__file__
assert kovrast.__version__ == importlib.metadata.version("kovrast") == version
assert sorted(importlib.metadata.requires("kovrast")) == ["Pillow", "numpy"]
with kovrast.open(dcc) as anim:
    pixels = [[fr.pixels.copy() for fr in d] for d in anim]
    anim.save("again.dcc", palette=kovrast.read_palette(palette))
    report = anim.report()
with kovrast.open("again.dcc") as again:
    assert all(np.array_equal(fr.pixels, pixels[fr.direction][fr.index]) for d in again for fr in d)
with Image.open(dcc) as im:
    assert im.n_frames == len(pixels) * len(pixels[0])
sys.stdout.write(report)
"""


def test_the_wheel_installs_into_a_venv_and_works_outside_the_tree(files, tmp_path):
    tree, dist, venv, elsewhere = (tmp_path / name for name in ("tree", "dist", "venv", "elsewhere"))
    shutil.copytree(ROOT, tree, ignore=_not_read_by_the_build, symlinks=True)
    env = _environment()
    built = subprocess.run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(dist),
                            str(tree / "python")], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert built.returncode == 0, built.stdout[-4000:] + built.stderr[-4000:]

    version = re.search(r"project\(kovrast VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    wheels = list(dist.glob("*.whl"))
    assert len(wheels) == 1 and wheels[0].name.startswith(f"kovrast-{version}-"), wheels
    with zipfile.ZipFile(wheels[0]) as wheel:
        package = {name for name in wheel.namelist() if not name.startswith(f"kovrast-{version}.dist-info/")}
    assert {"kovrast/__init__.py", "kovrast/pillow.py"} < package and len(package) == 3
    assert any(re.fullmatch(r"kovrast/_kovrast\..*\.so", name) for name in package), package

    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], env=env, check=True)
    # numpy and Pillow, the wheel's dependencies, are the system's.
    installed = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "install", "--no-index", str(wheels[0])],
                               env=env, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr

    elsewhere.mkdir()
    shutil.rmtree(tree)  # nothing of the source tree is left to import from
    used = subprocess.run([str(venv / "bin" / "python"), "-c", USE, str(venv), str(files / "walker.dcc"),
                           str(files / "act1.dat"), version], cwd=elsewhere, env=env, capture_output=True)
    assert used.returncode == 0, used.stderr.decode(errors="replace")
    status, report = run_kovrast(files / "walker.dcc", elsewhere)
    assert status == 0 and used.stdout.decode("latin-1") == report
