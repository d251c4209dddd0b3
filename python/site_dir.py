"""site_dir.py PREFIX: where this interpreter finds packages installed under PREFIX.

The interpreter's own site folder under PREFIX when it has one (Debian's
python3 searches /usr/local/lib/python3.X/dist-packages and
/usr/lib/python3/dist-packages), else PREFIX/lib/python3.X/site-packages, where
an interpreter installed under PREFIX searches.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for folder in site.getsitepackages():
    if os.path.relpath(folder, prefix).split(os.sep)[0] == "lib":
        print(folder)
        break
else:
    print(sysconfig.get_path("platlib", "posix_prefix", {"base": prefix, "platbase": prefix}))
