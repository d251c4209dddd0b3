"""The module on the writer's files: decoding as kovrast decodes, saving as kovrast-pack packs, the errors."""
import io

import numpy as np
import pytest

import kovrast
from conftest import DCC_NAMES, run_kovrast


def frames_of(anim):
    """Every frame's facts and pixels, by direction."""
    return [[(fr.box, fr.xoffset, fr.yoffset, fr.optional_bytes, fr.pixels.copy()) for fr in d] for d in anim]


def assert_same_frames(a, b):
    assert (a.directions, a.frames_per_direction) == (b.directions, b.frames_per_direction)
    assert [d.box for d in a] == [d.box for d in b]
    for da, db in zip(frames_of(a), frames_of(b)):
        for fa, fb in zip(da, db):
            assert fa[:4] == fb[:4]
            np.testing.assert_array_equal(fa[4], fb[4])


@pytest.mark.parametrize("name", DCC_NAMES)
def test_report_and_frames_are_kovrasts(files, tmp_path, name):
    dcc = files / name
    anim = kovrast.open(dcc)
    status, report = run_kovrast(dcc, tmp_path)  # no act1.dat there: no images written
    assert status == 0
    assert anim.report() == report
    assert kovrast.open(dcc.read_bytes()).report() == report
    for d in anim:
        xmin, ymin, width, height = d.box
        for fr in d:
            assert fr.pixels.shape == (max(height, 0), max(width, 0)) and fr.pixels.dtype == np.uint8
            x, y, w, h = fr.box
            outside = fr.pixels.copy()
            outside[y:y + h, x:x + w] = 0
            assert not outside.any(), "pixels outside the frame's box"


@pytest.mark.parametrize("name", DCC_NAMES)
def test_untouched_round_trip_is_exact(files, tmp_path, name):
    pal = kovrast.read_palette(files / "act1.dat")
    anim = kovrast.open(files / name)
    summary = anim.save(tmp_path / "again.dcc", palette=pal)
    assert summary["cells_reduced"] == 0 and summary["boxes_grown"] == 0
    again = kovrast.open(tmp_path / "again.dcc")
    assert_same_frames(anim, again)
    # The same bytes through a file object.
    buffer = io.BytesIO()
    anim.save(buffer, palette=pal)
    assert buffer.getvalue() == (tmp_path / "again.dcc").read_bytes()


def test_edit_outside_the_frame_box_round_trip(files, tmp_path):
    pal = kovrast.read_palette(files / "act1.dat")
    anim = kovrast.open(files / "walker.dcc")
    expected, grown = [], 0
    for d in anim:
        for fr in d:
            # The direction box's top-left cell of its grid, outside most frame boxes.
            x, y, w, h = fr.box
            grown += not (x <= 0 and y <= 0 and x + w >= 4 and y + h >= 4)
            fr.pixels[0:4, 0:4] = 17
        expected.append([fr.pixels.copy() for fr in d])
    summary = anim.save(tmp_path / "edited.dcc", palette=pal)
    assert summary["boxes_grown"] == grown > 0
    assert summary["cells_reduced"] == 0
    edited = kovrast.open(tmp_path / "edited.dcc")
    assert [d.box for d in edited] == [d.box for d in anim]
    for d, images in zip(edited, expected):
        for fr, image in zip(d, images):
            np.testing.assert_array_equal(fr.pixels, image)


def test_cells_of_many_colours_are_reduced_or_refused(files, tmp_path):
    pal = kovrast.read_palette(files / "act1.dat")
    anim = kovrast.open(files / "walker.dcc")
    fr = anim.frame(1, 2)
    x, y, _, _ = fr.box
    x, y = x // 4 * 4 + 4, y // 4 * 4 + 4
    fr.pixels[y:y + 4, x:x + 4] = np.arange(40, 56, dtype=np.uint8).reshape(4, 4)
    with pytest.raises(kovrast.Error) as refused:
        anim.save(tmp_path / "exact.dcc", palette=pal, exact=True)
    assert str(refused.value)
    with pytest.raises(kovrast.Error):
        anim.save(tmp_path / "no-palette.dcc")  # nothing to reduce with
    assert not (tmp_path / "exact.dcc").exists() and not (tmp_path / "no-palette.dcc").exists()
    summary = anim.save(tmp_path / "reduced.dcc", palette=pal)
    assert summary["cells_reduced"] >= 1 and summary["squared_error"] > 0
    cell = kovrast.open(tmp_path / "reduced.dcc").frame(1, 2).pixels[y:y + 4, x:x + 4]
    assert len(np.unique(cell)) <= 4 and cell.all()


def test_from_frames(files, tmp_path):
    pal = kovrast.read_palette(files / "act1.dat")
    rng = np.random.default_rng(5)
    canvas = (40, 30)
    directions = []
    for d in range(2):
        frames = []
        for f in range(3):
            image = np.zeros(canvas, np.uint8)
            top, left = 5 + 3 * f, 4 + d + f
            image[top:top + 12, left:left + 9] = rng.choice([9, 10, 11, 12], size=(12, 9))
            frames.append(image)
        directions.append(frames)
    directions[1][1][:] = 0  # a frame with no pixels
    anim = kovrast.from_frames(directions, palette=pal, xmin=-15, ymin=[-38, -30])
    assert anim.palette is not None and (anim.directions, anim.frames_per_direction) == (2, 3)
    for d, ymin in zip(range(2), (-38, -30)):
        xmin_d, ymin_d, width, height = anim.direction(d).box
        # The direction box is the union of the frames' non-zero pixels, in sprite coordinates: a grid
        # on it leaves no cell of more than four colours.
        rows, cols = np.nonzero(np.any(directions[d], axis=0))
        assert (xmin_d, ymin_d) == (-15 + cols.min(), ymin + rows.min())
        assert (width, height) == (cols.max() - cols.min() + 1, rows.max() - rows.min() + 1)
        for f in range(3):
            crop = directions[d][f][rows.min():rows.max() + 1, cols.min():cols.max() + 1]
            np.testing.assert_array_equal(anim.frame(d, f).pixels, crop)
    assert anim.frame(1, 1).box[2:] == (0, 0)
    anim.save(tmp_path / "new.dcc")
    assert_same_frames(anim, kovrast.open(tmp_path / "new.dcc"))

    # PIL images give the palette indexes of their colours, as kovrast-pack reads a PNG frame.
    from PIL import Image

    indexes = directions[0][0]
    p_image = Image.frombytes("P", indexes.shape[::-1], indexes.tobytes())
    p_image.putpalette(pal.tobytes())
    rgba = np.concatenate([pal[indexes], np.where(indexes > 0, 255, 0).astype(np.uint8)[..., None]], axis=2)
    from_pil = kovrast.from_frames([[p_image], [Image.fromarray(rgba, "RGBA")]], palette=pal)
    np.testing.assert_array_equal(from_pil.frame(0, 0).pixels, from_pil.frame(1, 0).pixels)
    rows, cols = np.nonzero(indexes)
    np.testing.assert_array_equal(from_pil.frame(0, 0).pixels,
                                  indexes[rows.min():rows.max() + 1, cols.min():cols.max() + 1])


def test_from_frames_writes_the_writers_file_header_or_the_callers(files):
    image = np.zeros((6, 6), np.uint8)
    image[1:5, 2:4] = 7
    default = kovrast.from_frames([[image]])
    assert default.header == {"file_signature": 0x74, "version": 6, "tag": 1, "final_dc6_size": 0}
    assert default.report().startswith("file_signature = 116\nversion        = 6\n")
    walker = kovrast.open(files / "walker.dcc")
    given = {"file_signature": 3, "version": 250, "tag": -7, "final_dc6_size": 123456}
    for header in (given, walker.header, {"tag": 2**31 - 1}):
        anim = kovrast.from_frames([[image]], header=header)
        assert anim.header == dict(default.header, **header)
    for wrong in ({"file_signature": 256}, {"version": -1}, {"tag": 2**31}, {"signature": 1}):
        with pytest.raises(ValueError):
            kovrast.from_frames([[image]], header=wrong)


def test_a_sheet_past_kovrast_batchs_cap_is_refused_as_kovrast_batch_refuses_it(files, tmp_path):
    """One direction 15000 x 1 and one 1 x 15000: a sheet of two cells of 15000 x 15000."""
    import subprocess
    from conftest import companion

    anim = kovrast.from_frames([[np.full((1, 15000), 5, np.uint8)], [np.full((15000, 1), 5, np.uint8)]])
    with pytest.raises(kovrast.Error) as refused:
        anim.to_sheet()
    told = "a sheet of 450105006 pixels, more than 67108864"
    assert str(refused.value) == told
    anim.save(tmp_path / "far.dcc")
    done = subprocess.run([companion("kovrast-batch"), "-q", "--sheet", "--palette", str(files / "act1.dat"),
                           "-o", str(tmp_path / "out"), str(tmp_path / "far.dcc")], capture_output=True, text=True)
    assert done.returncode == 1
    assert "frame d00-f000 (15000 x 1 pixels) does not fit in a sheet of 4096 pixels a side" in done.stdout
    # Within the cap, a frame wider than a sheet's row is refused as kovrast-batch refuses it.
    wide = kovrast.from_frames([[np.full((1, 5000), 5, np.uint8)]])
    with pytest.raises(kovrast.Error) as refused:
        wide.to_sheet()
    told = "frame d00-f000 (5000 x 1 pixels) does not fit in a sheet of 4096 pixels a side"
    assert str(refused.value) == told
    wide.save(tmp_path / "wide.dcc")
    done = subprocess.run([companion("kovrast-batch"), "-q", "--sheet", "--palette", str(files / "act1.dat"),
                           "-o", str(tmp_path / "out"), str(tmp_path / "wide.dcc")], capture_output=True, text=True)
    assert done.returncode == 1 and told in done.stdout
    # The same frames shorter make a sheet: each its own cell, trimmed, a row a direction.
    small = kovrast.from_frames([[np.full((1, 100), 5, np.uint8)], [np.full((100, 1), 5, np.uint8)]])
    assert small.to_sheet().size == (102, 104)


def test_sheet_is_kovrast_batchs(files, tmp_path):
    import subprocess
    from PIL import Image
    from conftest import companion

    pal = kovrast.read_palette(files / "act1.dat")
    subprocess.run([companion("kovrast-batch"), "-q", "--sheet", "--palette", str(files / "act1.dat"), "-o",
                    str(tmp_path), str(files / "walker.dcc")], check=True)
    sheet = kovrast.open(files / "walker.dcc").to_sheet(pal)
    batchs = Image.open(tmp_path / "walker" / "sheet.png")
    assert sheet.size == batchs.size
    np.testing.assert_array_equal(np.asarray(sheet.convert("RGBA")), np.asarray(batchs.convert("RGBA")))


def kovrasts_part(message):
    """The text of kovrast.Error that kovrast itself prints: all but a first line that says "not a DCC file"."""
    first, _, rest = message.partition("\n")
    return rest if ": not a DCC file: " in first else message


# name: (the file's bytes from walker.dcc's, None for no file; whether it is plainly not a DCC file)
ERROR_CASES = {
    "missing.dcc": (None, False),
    "empty.dcc": (lambda whole: b"", True),
    "header.dcc": (lambda whole: whole[:10], True),
    "cut.dcc": (lambda whole: whole[: len(whole) // 2], False),
    "offsets.dcc": (lambda whole: whole[:15] + b"\xff\xff\xff\x7f" + whole[19:], False),
    "text.txt": (lambda whole: b"Hello, this is a text file\nand not a sprite.\n", True),
    "frames.dcc": (lambda whole: whole[:3] + (300).to_bytes(4, "little") + whole[7:], True),
    "negative.dcc": (lambda whole: whole[:3] + (-2).to_bytes(4, "little", signed=True) + whole[7:], True),
    "no-frames.dcc": (lambda whole: whole[:3] + bytes(4) + whole[7:], False),
}


@pytest.mark.parametrize("name", ERROR_CASES)
def test_errors_carry_kovrasts_message(files, tmp_path, name):
    make, plainly_not = ERROR_CASES[name]
    path = tmp_path / name
    data = None
    if make is not None:
        data = make((files / "walker.dcc").read_bytes())
        path.write_bytes(data)
    with pytest.raises(kovrast.Error) as failed:
        kovrast.open(path)
    message = str(failed.value)
    status, output = run_kovrast(path, tmp_path)
    assert status == 1 and kovrasts_part(message) and output.startswith(kovrasts_part(message) + "\n")
    assert message.startswith(f"{path}: not a DCC file: ") == plainly_not
    if data is None:
        return
    # A file object names the file, as a path does; bytes are "<memory>".
    with path.open("rb") as f, pytest.raises(kovrast.Error) as from_file:
        kovrast.open(f)
    assert str(from_file.value) == message
    with pytest.raises(kovrast.Error) as from_memory:
        kovrast.open(memoryview(data))
    assert str(from_memory.value) == message.replace(str(path), "<memory>")


def test_other_errors():
    assert issubclass(kovrast.Error, ValueError)
    with pytest.raises(kovrast.Error):
        kovrast.read_palette("/nonexistent/act1.dat")
    with pytest.raises(TypeError):
        kovrast.open(12)
    with pytest.raises(TypeError):
        kovrast.open(io.StringIO("text"))


class ChunkReader:
    """A file object with read alone, giving at most `chunk` bytes a call."""

    def __init__(self, data, chunk):
        self.data, self.at, self.chunk = data, 0, chunk

    def read(self, size=-1):
        size = self.chunk if size < 0 else min(size, self.chunk)
        piece = self.data[self.at:self.at + size]
        self.at += len(piece)
        return piece


@pytest.mark.parametrize("source", ["BytesIO", "open file", "reader of 100 bytes a call", "unbuffered file"])
def test_open_reads_a_file_object_to_its_end(files, source):
    path = files / "walker.dcc"
    data = path.read_bytes()
    if source == "BytesIO":
        f = io.BytesIO(data)
    elif source == "open file":
        f = path.open("rb")
    elif source == "unbuffered file":
        f = path.open("rb", buffering=0)
    else:
        f = ChunkReader(data, 100)
    try:
        anim = kovrast.open(f)
    finally:
        getattr(f, "close", lambda: None)()
    assert anim.report() == kovrast.open(path).report()
    assert_same_frames(anim, kovrast.open(data))


def test_an_animation_is_a_context_manager_that_closes_it(files):
    with kovrast.open(files / "walker.dcc") as anim:
        assert not anim.closed
        pixels = anim.frame(1, 3).pixels
        kept = pixels.copy()
        direction = anim[2]
    assert anim.closed and "closed" in repr(anim)
    np.testing.assert_array_equal(pixels, kept)  # arrays already taken stay the caller's
    for use in (lambda: anim.report(), lambda: anim.box, lambda: direction.box, lambda: anim.frame(0, 0).pixels,
                lambda: anim.save(io.BytesIO()), lambda: anim.to_sheet(), lambda: anim.header):
        with pytest.raises(ValueError, match="closed"):
            use()
    with pytest.raises(ValueError, match="closed"):
        with anim:
            pass
    anim.close()  # again: nothing more to release


def test_directions_and_frames_slice_as_lists_do(files):
    anim = kovrast.open(files / "walker.dcc")
    for s in (slice(1, 3), slice(None, None, -1), slice(-2, None), slice(5, 9), slice(None, None, 2)):
        assert [d.index for d in anim[s]] == list(range(4))[s]
        assert [(fr.direction, fr.index) for fr in anim[1][s]] == [(1, f) for f in range(12)[s]]
    np.testing.assert_array_equal(anim[1:][0][3:][0].pixels, anim.frame(1, 3).pixels)


class RawTaking(io.RawIOBase):
    """A raw stream whose write takes at most `chunk` bytes a call (0 or None: as many as it says)."""

    def __init__(self, chunk, answer=None):
        self.chunk, self.answer, self.data = chunk, answer, bytearray()

    def writable(self):
        return True

    def write(self, b):
        if self.answer is not None:
            return self.answer
        taken = bytes(b[:self.chunk])
        self.data += taken
        return len(taken)


class SilentWriter:
    """A file object whose write takes everything and says nothing, as many hand-written ones do."""

    def __init__(self):
        self.data = bytearray()

    def write(self, b):
        self.data += b


@pytest.mark.parametrize("target", ["BytesIO", "raw stream of 1000 bytes a call", "buffered over that stream",
                                    "writer returning None"])
def test_save_to_a_file_object_writes_every_byte(files, tmp_path, target):
    anim = kovrast.open(files / "walker.dcc")
    summary = anim.save(tmp_path / "whole.dcc")
    whole = (tmp_path / "whole.dcc").read_bytes()
    assert summary["bytes"] == len(whole) > 1000
    if target == "BytesIO":
        f = io.BytesIO()
        anim.save(f)
        written = f.getvalue()
    elif target == "writer returning None":
        f = SilentWriter()
        anim.save(f)
        written = bytes(f.data)
    else:
        raw = RawTaking(1000)
        if target.startswith("buffered"):
            with io.BufferedWriter(raw, buffer_size=300) as f:
                anim.save(f)
                f.flush()
                written = bytes(raw.data)
        else:
            anim.save(raw)
            written = bytes(raw.data)
    assert written == whole


def test_save_to_a_file_object_that_takes_less_raises_naming_the_count(files):
    import fcntl
    import os

    anim = kovrast.open(files / "walker.dcc")
    size = anim.save(io.BytesIO())["bytes"]
    for answer in (0, -1, size + 1, "1"):
        with pytest.raises(OSError, match=f"after 0 of the {size} bytes|took 0 of the {size} bytes"):
            anim.save(RawTaking(0, answer=answer))
    # An unbuffered file on a non-blocking pipe of one page, nobody reading.
    r, w = os.pipe()
    try:
        capacity = fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 4096)
        fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)
        assert capacity < size
        with open(w, "wb", buffering=0, closefd=False) as f, pytest.raises(BlockingIOError) as blocked:
            anim.save(f)
        assert blocked.value.characters_written == capacity
        assert f"took {capacity} of the {size} bytes" in str(blocked.value)
        assert len(os.read(r, size)) == capacity
    finally:
        os.close(r)
        os.close(w)


def test_out_of_range_raises_index_error(files):
    anim = kovrast.open(files / "walker.dcc")
    for get in (lambda: anim.direction(4), lambda: anim.direction(-5), lambda: anim.frame(0, 12),
                lambda: anim[0][-13], lambda: anim.frame(4, 0)):
        with pytest.raises(IndexError):
            get()
    assert anim.direction(-1).index == 3 and len(list(anim)) == 4 and len(anim[0]) == 12


def test_threads_open_and_save_side_by_side(files, dcc_files, tmp_path):
    """The decoder's error text and tables are process-wide: each thread still gets its own file's."""
    from concurrent.futures import ThreadPoolExecutor

    cut = tmp_path / "cut.dcc"
    cut.write_bytes((files / "walker.dcc").read_bytes()[:200])
    with pytest.raises(kovrast.Error) as failed:
        kovrast.open(cut)
    sources = dcc_files + [cut]
    expected = {dcc: kovrast.open(dcc).report() for dcc in dcc_files}

    def work(i):
        source = sources[i % len(sources)]
        try:
            anim = kovrast.open(source)
        except kovrast.Error as e:
            return source, str(e), None
        saved = tmp_path / f"saved-{i}.dcc"
        anim.save(saved)
        return source, anim.report(), kovrast.open(saved)

    with ThreadPoolExecutor(8) as pool:
        for source, text, saved in pool.map(work, range(8 * len(sources))):
            if source == cut:
                assert text == str(failed.value)
            else:
                assert text == expected[source]
                assert_same_frames(kovrast.open(source), saved)


@pytest.mark.parametrize("name", ["walker.dcc", "random-3.dcc", "random-61.dcc"])  # small and large frames
def test_each_frame_keeps_its_own_pixels_which_outlive_the_animation(files, name):
    anim = kovrast.open(files / name)
    before = [[fr.pixels.copy() for fr in d] for d in anim]
    last = anim.frames_per_direction - 1
    taken = [d[last].pixels for d in anim]
    for d, direction in enumerate(anim):
        assert direction[last].pixels is taken[d] and taken[d].flags.writeable and taken[d].flags.c_contiguous
        direction[0].pixels[...] = 255
        direction[1].pixels = np.full_like(before[d][1], 7)
    for d, direction in enumerate(anim):
        for f, fr in enumerate(direction):
            edited = {0: np.full_like(before[d][f], 255), 1: np.full_like(before[d][f], 7)}
            np.testing.assert_array_equal(fr.pixels, edited.get(f, before[d][f]))
    anim.close()
    del anim
    for d, pixels in enumerate(taken):
        pixels ^= 1
        pixels ^= 1
        np.testing.assert_array_equal(pixels, before[d][last])
