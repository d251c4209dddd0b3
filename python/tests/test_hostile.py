"""Hostile inputs to the module, a table each: damaged files (as bytes, paths and for Pillow), and arrays,
palettes and boxes of every odd dtype, shape, stride and size. Each is taken as it should be or refused
with kovrast.Error, ValueError or TypeError; nothing else escapes and nothing crashes."""
import io

import numpy as np
import pytest
from PIL import Image

import kovrast
import kovrast.pillow
from conftest import run_kovrast


def le32(value):
    return int(value).to_bytes(4, "little", signed=value < 0)


def with_bytes(data, at, new):
    return data[:at] + new + data[at + len(new):]


def offsets(data):
    return [int.from_bytes(data[15 + 4 * d:19 + 4 * d], "little") for d in range(data[2])]


# Each damage: walker.dcc's bytes (4 directions of 12 frames) to the damaged ones.
DAMAGE = {
    "empty": lambda b: b"",
    "one byte": lambda b: b[:1],
    "header without offsets": lambda b: b[:15],
    "offsets without directions": lambda b: b[:15 + 4 * 4],
    "cut in the first direction header": lambda b: b[:offsets(b)[0] + 3],
    "cut in the middle": lambda b: b[:len(b) // 2],
    "cut at the last byte": lambda b: b[:-1],
    "a byte more": lambda b: b + b"\x00",
    "twice over": lambda b: b + b,
    "no directions": lambda b: with_bytes(b, 2, b"\x00"),
    "33 directions": lambda b: with_bytes(b, 2, b"\x21"),
    "255 directions": lambda b: with_bytes(b, 2, b"\xff"),
    "no frames": lambda b: with_bytes(b, 3, le32(0)),
    "a negative frame count": lambda b: with_bytes(b, 3, le32(-1)),
    "257 frames": lambda b: with_bytes(b, 3, le32(257)),
    "2**31 - 1 frames": lambda b: with_bytes(b, 3, le32(2**31 - 1)),
    "more frames than written": lambda b: with_bytes(b, 3, le32(13)),
    "fewer frames than written": lambda b: with_bytes(b, 3, le32(11)),
    "an offset past the end": lambda b: with_bytes(b, 15, le32(len(b) + 10)),
    "an offset of 0": lambda b: with_bytes(b, 15, le32(0)),
    "an offset into the header": lambda b: with_bytes(b, 19, le32(7)),
    "offsets backwards": lambda b: with_bytes(b, 15, le32(offsets(b)[1]) + le32(offsets(b)[0])),
    "two directions at one offset": lambda b: with_bytes(b, 19, le32(offsets(b)[0])),
    "the largest offset": lambda b: with_bytes(b, 15, le32(2**32 - 1)),
    "a direction of zeros": lambda b: with_bytes(b, offsets(b)[0], bytes(offsets(b)[1] - offsets(b)[0])),
    "a direction of ones": lambda b: with_bytes(b, offsets(b)[0], b"\xff" * (offsets(b)[1] - offsets(b)[0])),
    "widest width codes": lambda b: with_bytes(b, offsets(b)[0] + 4, b"\xff" * 4),
    "every stream size the largest": lambda b: with_bytes(b, offsets(b)[0] + 12, b"\xff" * 16),
    "bits flipped all along": lambda b: bytes(x ^ 0x5A if i % 7 == 3 else x for i, x in enumerate(b)),
    "random bytes behind the header": lambda b: b[:31] + np.random.default_rng(4).bytes(len(b) - 31),
    "random bytes": lambda b: np.random.default_rng(9).bytes(3000),
}


def use_every_accessor(anim):
    """What every call of a decoded animation gives; none may fail but with kovrast.Error."""
    anim.report()
    assert anim.box is not None
    for d in anim:
        d.box
        for fr in d:
            fr.box, fr.xoffset, fr.yoffset, fr.optional_bytes
            pixels = fr.pixels
            assert pixels.dtype == np.uint8 and pixels.shape == (max(d.box[3], 0), max(d.box[2], 0))
    try:
        sheet = anim.to_sheet()
        assert sheet.mode == "P" and (0 in sheet.size) == all(0 in fr.pixels.shape for d in anim for fr in d)
    except kovrast.Error:
        pass
    for d in anim:
        for fr in d:
            assert fr.to_image().size == fr.pixels.shape[::-1]
    try:
        anim.save(io.BytesIO())
    except kovrast.Error:
        pass


@pytest.mark.parametrize("damage", DAMAGE)
def test_a_damaged_file_opens_as_kovrast_decodes_it_or_raises_kovrasts_error(files, tmp_path, damage):
    data = DAMAGE[damage]((files / "walker.dcc").read_bytes())
    path = tmp_path / "damaged.dcc"
    path.write_bytes(data)
    status, output = run_kovrast(path, tmp_path)
    for source in (path, data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8), io.BytesIO(data)):
        try:
            anim = kovrast.open(source)
        except kovrast.Error as e:
            assert status == 1, "kovrast decodes it"
            first, _, rest = str(e).partition("\n")
            kovrasts = rest if ": not a DCC file: " in first else str(e)
            if source is path:
                assert output.startswith(kovrasts + "\n")
            continue
        assert status == 0, f"kovrast fails on it:\n{output[:300]}"
        assert anim.report() == output
        use_every_accessor(anim)
    # Pillow: every frame, or an OSError.
    try:
        with Image.open(path) as im:
            for i in range(im.n_frames):
                im.seek(i)
                im.load()
    except OSError:
        assert status == 1 or kovrast.open(path).directions * kovrast.open(path).frames_per_direction == 0


def test_bytes_cut_and_changed_all_along_open_or_fail_cleanly(files):
    """The smallest seeded file cut, and one byte of it changed, at 600 places along it."""
    data = min((path.read_bytes() for path in files.glob("random-*.dcc")), key=len)
    opened = 0
    for i in range(0, len(data), max(1, len(data) // 600)):
        for damaged in (data[:i], data[:i] + bytes([data[i] ^ 0xA5]) + data[i + 1:]):
            try:
                anim = kovrast.open(bytes(damaged))
            except kovrast.Error:
                continue
            opened += 1
            try:
                use_every_accessor(anim)
            except Exception as e:
                raise AssertionError(f"damaged at byte {i}, {len(damaged)} bytes long") from e
    assert opened > 0


@pytest.mark.parametrize("buffer", ["non-contiguous", "int32 array of the bytes", "2-d array of the bytes"])
def test_buffers_of_any_shape_are_their_bytes_or_refused(files, buffer):
    data = (files / "walker.dcc").read_bytes()
    array = np.frombuffer(data, np.uint8)
    if buffer == "non-contiguous":
        with pytest.raises((BufferError, ValueError), match="contiguous"):
            kovrast.open(np.repeat(array, 2)[::2])
        return
    if buffer == "int32 array of the bytes":
        source = np.frombuffer(data[:len(data) // 4 * 4], np.int32)
        expected = data[:len(data) // 4 * 4]
    else:
        source = array[:len(data) // 2 * 2].reshape(2, -1)
        expected = data[:len(data) // 2 * 2]
    try:
        got = kovrast.open(source).report()
    except kovrast.Error as e:
        with pytest.raises(kovrast.Error) as same:
            kovrast.open(expected)
        assert str(e) == str(same.value)
    else:
        assert got == kovrast.open(expected).report()


SHAPE = (52, 24)  # walker.dcc's direction 0
BASE = (np.arange(SHAPE[0] * SHAPE[1]).reshape(SHAPE) // 5) % 3 + 1  # three colours in every cell


def strided(array):
    return np.repeat(np.repeat(array, 2, 0), 3, 1)[::2, ::3]


# name: the value given as a frame image (taken: as the uint8 array of the same numbers; refused: the
# exception).
IMAGES = {
    "uint8": (BASE.astype(np.uint8), None),
    "bool": (BASE > 1, None),
    "int64": (BASE.astype(np.int64), None),
    "big-endian uint16": (BASE.astype(">u2"), None),
    "int8 with no negative": (BASE.astype(np.int8), None),
    "strided": (strided(BASE.astype(np.uint8)), None),
    "flipped": (BASE.astype(np.uint8)[::-1, ::-1], None),
    "Fortran order": (np.asfortranarray(BASE.astype(np.uint8)), None),
    "read-only": (np.frombuffer(BASE.astype(np.uint8).tobytes(), np.uint8).reshape(SHAPE), None),
    "broadcast": (np.broadcast_to(np.uint8(7), SHAPE), None),
    "nested lists": (BASE.tolist(), None),
    "float": (BASE.astype(float), ValueError),
    "float16": (BASE.astype(np.float16), ValueError),
    "NaN": (np.full(SHAPE, np.nan), ValueError),
    "complex": (BASE.astype(complex), ValueError),
    "negative": (BASE.astype(np.int16) - 2, ValueError),
    "256": (BASE.astype(np.int16) + 254, ValueError),
    "uint64 past 255": (BASE.astype(np.uint64) + 2**40, ValueError),
    "object": (BASE.astype(object), ValueError),
    "str": (BASE.astype(str), ValueError),
    "structured": (np.zeros(SHAPE, dtype=[("a", "u1")]), ValueError),
    "datetime": (np.zeros(SHAPE, dtype="datetime64[s]"), ValueError),
    "0-d": (np.uint8(3), ValueError),
    "1-d": (BASE.ravel(), ValueError),
    "3-d": (BASE[..., None], ValueError),
}


@pytest.mark.parametrize("name", IMAGES)
def test_frame_images_of_every_dtype_shape_and_stride(files, name):
    value, refused = IMAGES[name]
    anim = kovrast.open(files / "walker.dcc")
    frame = anim.frame(0, 3)
    kept = frame.pixels.copy()
    if refused is not None:
        with pytest.raises(refused):
            frame.pixels = value
        np.testing.assert_array_equal(frame.pixels, kept)  # left as it was
        with pytest.raises(refused):
            kovrast.from_frames([[value]])
        return
    expected = np.asarray(value).astype(np.uint8)
    frame.pixels = value
    np.testing.assert_array_equal(frame.pixels, expected)
    saved = io.BytesIO()
    anim.save(saved, exact=True)
    np.testing.assert_array_equal(kovrast.open(saved.getvalue()).frame(0, 3).pixels, expected)
    made = kovrast.from_frames([[value, value]], boxes=[[(0, 0, SHAPE[1], SHAPE[0])] * 2], exact=True)
    np.testing.assert_array_equal(made.frame(0, 1).pixels, expected)


def ones(*shape):
    return np.ones(shape, np.uint8)


# name: (frames, what from_frames raises, or None; then the direction boxes it gives)
SIZES = {
    "0 x 0": ([[np.zeros((0, 0), np.uint8)]], None),
    "0 x 5": ([[np.zeros((0, 5), np.uint8)]], None),
    "no pixels": ([[np.zeros((300, 300), np.uint8)]], None),
    "65535 wide": ([[ones(1, 65535)]], None),
    "65536 wide": ([[ones(1, 65536)]], kovrast.Error),
    "70000 high": ([[ones(70000, 1)]], kovrast.Error),
    "256 frames": ([[ones(2, 2)] * 256], None),
    "257 frames": ([[ones(2, 2)] * 257], kovrast.Error),
    "32 directions": ([[ones(2, 2)]] * 32, None),
    "33 directions": ([[ones(2, 2)]] * 33, kovrast.Error),
    "no directions": ([], None),
    "directions without frames": ([[], []], None),
    "directions of other frame counts": ([[ones(2, 2)], [ones(2, 2)] * 2], kovrast.Error),
    "frames of other sizes": ([[ones(2, 2), ones(3, 2)]], ValueError),
    "more cells than a direction's entries": ([[np.tile(np.uint8([[1, 2], [3, 4]]), (600, 600))]], kovrast.Error),
}


@pytest.mark.parametrize("name", SIZES)
def test_frames_of_every_size_and_count(name):
    frames, refused = SIZES[name]
    if refused is not None:
        with pytest.raises(refused):
            kovrast.from_frames(frames, palette=kovrast.GREY_RAMP)
        return
    anim = kovrast.from_frames(frames, palette=kovrast.GREY_RAMP)
    assert anim.directions == len(frames) and anim.frames_per_direction == (len(frames[0]) if frames else 0)
    use_every_accessor(anim)
    for d, images in zip(anim, frames):
        for fr, image in zip(d, images):
            rows, cols = np.nonzero(image)
            expected = image[rows.min():rows.max() + 1, cols.min():cols.max() + 1] if len(rows) else image[:0, :0]
            np.testing.assert_array_equal(fr.pixels, expected)


PALETTES = {
    "uint8": (kovrast.GREY_RAMP.copy(), None),
    "int64": (kovrast.GREY_RAMP.astype(np.int64), None),
    "channels reversed (a view)": (kovrast.GREY_RAMP[:, ::-1], None),
    "Fortran order": (np.asfortranarray(kovrast.GREY_RAMP), None),
    "nested lists": (kovrast.GREY_RAMP.tolist(), None),
    "(256, 4)": (np.zeros((256, 4), np.uint8), ValueError),
    "(255, 3)": (np.zeros((255, 3), np.uint8), ValueError),
    "(3, 256)": (np.zeros((3, 256), np.uint8), ValueError),
    "flat": (np.zeros(768, np.uint8), ValueError),
    "float": (kovrast.GREY_RAMP.astype(float), ValueError),
    "bool": (np.zeros((256, 3), bool), ValueError),
    "256": (kovrast.GREY_RAMP.astype(np.int16) + 1, ValueError),
    "negative": (kovrast.GREY_RAMP.astype(np.int16) - 1, ValueError),
    "object": (kovrast.GREY_RAMP.astype(object), ValueError),
}


@pytest.mark.parametrize("name", PALETTES)
def test_palettes_of_every_dtype_and_shape(files, name):
    value, refused = PALETTES[name]
    anim = kovrast.open(files / "walker.dcc")
    uses = [lambda: anim.save(io.BytesIO(), palette=value), lambda: anim.frame(0, 0).to_image(value),
            lambda: anim.to_sheet(value), lambda: kovrast.from_frames([[BASE]], palette=value),
            lambda: setattr(anim, "palette", value), lambda: kovrast.pillow.set_palette(value)]
    try:
        for use in uses:
            if refused is not None:
                with pytest.raises(refused):
                    use()
            else:
                use()
        if refused is None:
            expected = np.asarray(value).astype(np.uint8)
            assert anim.frame(0, 0).to_image(value).getpalette()[:768] == list(expected.tobytes())
    finally:
        kovrast.pillow.set_palette(None)


# name: (the boxes of one direction of two frames of 10 x 8, what from_frames raises)
BOXES = {
    "the whole image": ([(0, 0, 10, 8)] * 2, None),
    "None for a frame": ([(0, 0, 10, 8), None], None),
    "an empty box": ([(3, 3, 0, 0), (0, 0, 10, 8)], None),
    "numpy numbers": ([tuple(np.int64(v) for v in (0, 0, 10, 8))] * 2, None),
    "past the image": ([(0, 0, 11, 8)] * 2, ValueError),
    "a negative corner": ([(-1, 0, 5, 5)] * 2, ValueError),
    "a negative size": ([(2, 2, -1, 3)] * 2, ValueError),
    "three numbers": ([(0, 0, 10)] * 2, ValueError),
    "one box for two frames": ([(0, 0, 10, 8)], ValueError),
    "floats": ([(0.0, 0, 10, 8)] * 2, TypeError),
    "far past 32 bits": ([(2**40, 0, 1, 1)] * 2, ValueError),
}


@pytest.mark.parametrize("name", BOXES)
def test_boxes_of_every_kind(name):
    boxes, refused = BOXES[name]
    image = np.zeros((8, 10), np.uint8)
    image[2:5, 3:7] = 9
    if refused is not None:
        with pytest.raises(refused):
            kovrast.from_frames([[image, image]], boxes=[boxes])
        return
    anim = kovrast.from_frames([[image, image]], boxes=[boxes])
    x0, y0 = anim[0].box[:2]
    for fr, box in zip(anim[0], boxes):
        if box is not None and box[2] and box[3]:
            assert fr.box == tuple(int(v) - c for v, c in zip(box, (x0, y0, 0, 0)))
        np.testing.assert_array_equal(fr.pixels[2 - y0:5 - y0, 3 - x0:7 - x0], image[2:5, 3:7])
