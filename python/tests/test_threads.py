"""Frames are read while another thread is held up inside the library, and the animation stays whole."""
import os
import subprocess
import sys

import pytest

# Run in a process of its own, as it stops for good when the fault is there.
# Thread `holder` calls the library (through ctypes, on the very library
# inside the module) to write a report into a pipe that is already full: it
# stays inside the library until the pipe is read. Threads `waiters` then ask
# for two frames' pixels of one direction of another file: reading a decoded
# file takes no lock of the library's, and the module gives up the
# interpreter's lock around every call into it, so both are taken while the
# holder is still held up (with forced switches of the interpreter's lock
# turned off, the main thread runs again only when the others give it up).
# The main thread then reads the pipe and every thread finishes. Both frames
# are views of the one array that the animation keeps for the direction,
# made once.
SCRIPT = r"""
import ctypes, os, sys, threading, time
import numpy as np
import kovrast
from kovrast import _kovrast

sys.setswitchinterval(1e6)
path = sys.argv[1]
lib = ctypes.CDLL(_kovrast.__file__)
lib.kovrast_open_path.restype = ctypes.c_void_p
lib.kovrast_open_path.argtypes = [ctypes.c_char_p]
lib.kovrast_report_file.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
lib.kovrast_report_file.restype = ctypes.c_int
lib.kovrast_close.argtypes = [ctypes.c_void_p]
libc = ctypes.CDLL(None)
libc.fdopen.restype = ctypes.c_void_p
libc.fdopen.argtypes = [ctypes.c_int, ctypes.c_char_p]
libc.setvbuf.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_size_t]
libc.fclose.argtypes = [ctypes.c_void_p]

anim = kovrast.open(path)
expected = [fr.pixels.copy() for fr in kovrast.open(path)[0][:2]]
handle = lib.kovrast_open_path(os.fsencode(path))

read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
filled = 0
try:
    while True:
        filled += os.write(write_end, b"x" * 4096)
except BlockingIOError:
    pass
os.set_blocking(write_end, True)
out = libc.fdopen(write_end, b"w")
libc.setvbuf(out, None, 2, 0)  # _IONBF: every write straight to the pipe

status = []
holder = threading.Thread(target=lambda: status.append(lib.kovrast_report_file(handle, out)))
holder.start()
# Inside the library, blocked writing to the pipe.
while "pipe" not in open(f"/proc/self/task/{holder.native_id}/wchan").read():
    time.sleep(0.001)

taken = {}
waiters = [threading.Thread(target=lambda f=f: taken.update({f: anim.frame(0, f).pixels})) for f in (0, 1)]
for waiter in waiters:
    waiter.start()
for waiter in waiters:
    waiter.join(60)
held_up = "pipe" in open(f"/proc/self/task/{holder.native_id}/wchan").read()
if not held_up or sorted(taken) != [0, 1]:
    print("a frame waited for a call held up inside the library", file=sys.stderr)
    os._exit(1)  # the holder stays blocked: end at once

chunks = []
drainer = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 65536), b"")))
drainer.start()
holder.join()
libc.fclose(out)
drainer.join()
report = b"".join(chunks)[filled:]
assert status == [0] and report.decode("latin-1") == anim.report()
for f in (0, 1):
    assert taken[f] is anim.frame(0, f).pixels, "a frame's pixels that the animation does not keep"
    np.testing.assert_array_equal(taken[f], expected[f])
lib.kovrast_close(handle)
print("ok")
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/task"), reason="needs /proc's threads")
def test_frames_are_read_while_another_call_is_held_up_inside_the_library(files):
    try:
        done = subprocess.run([sys.executable, "-c", SCRIPT, str(files / "walker.dcc")], capture_output=True,
                              text=True, timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("the interpreter stopped: reading a frame waited for a call held up inside the library")
    assert done.returncode == 0 and done.stdout == "ok\n", done.stderr
