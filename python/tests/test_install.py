"""cmake --install puts the package where the interpreter finds packages under the prefix."""
import os
import subprocess
import sys

from conftest import command


def test_installed_package_imports_from_the_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([command("KOVRAST_CMAKE"), "--install", command("KOVRAST_BUILD_DIR"), "--prefix", str(prefix)],
                   check=True, capture_output=True)
    site_dir = os.path.join(os.path.dirname(__file__), "..", "site_dir.py")
    site = subprocess.run([sys.executable, site_dir, str(prefix)], check=True, capture_output=True,
                          text=True).stdout.strip()
    assert site.startswith(str(prefix) + os.sep)
    walker = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "walker.dcc")
    env = dict(os.environ, PYTHONPATH=site)
    done = subprocess.run([sys.executable, "-c", "import kovrast, kovrast.pillow, sys; a = kovrast.open(sys.argv[1]); "
                           "print(kovrast.__file__, a.directions, a.frames_per_direction)", walker],
                          env=env, cwd=tmp_path, check=True, capture_output=True, text=True)
    path, directions, frames = done.stdout.split()
    assert path.startswith(site + os.sep) and (directions, frames) == ("4", "12")
