"""PIL.Image.open on DCC files through kovrast.pillow, against kovrast's own PCX images, and Pillow's own
writers and readers on what it gives."""
import numpy as np
import pytest
from PIL import Image

import kovrast
import kovrast.pillow
from conftest import DCC_NAMES, run_kovrast


@pytest.fixture
def act1(files):
    pal = kovrast.read_palette(files / "act1.dat")
    kovrast.pillow.set_palette(pal)
    yield pal
    kovrast.pillow.set_palette(None)


def canvas_of(anim):
    """The box (x0, y0, x1, y1) of the directions that hold pixels: every frame's image."""
    shown = [d.box for d in anim if d.box[2] > 0 and d.box[3] > 0]
    return (min(b[0] for b in shown), min(b[1] for b in shown), max(b[0] + b[2] for b in shown),
            max(b[1] + b[3] for b in shown))


@pytest.mark.parametrize("name", DCC_NAMES)
def test_every_frame_is_kovrasts_pcx_image_in_its_place(files, tmp_path, act1, name):
    (tmp_path / "act1.dat").write_bytes((files / "act1.dat").read_bytes())
    status, _ = run_kovrast(files / name, tmp_path)
    assert status == 0
    anim = kovrast.open(files / name)
    x0, y0, x1, y1 = canvas_of(anim)
    with Image.open(files / name) as im:
        assert im.format == "DCC" and im.n_frames == anim.directions * anim.frames_per_direction
        assert im.size == (x1 - x0, y1 - y0) and im.info["offset"] == (x0, y0)
        for i in range(im.n_frames):
            im.seek(i)
            d, f = divmod(i, anim.frames_per_direction)
            assert (im.tell(), im.info["direction"], im.info["frame"]) == (i, d, f)
            assert im.info["transparency"] == 0 and im.info["duration"] == 100
            assert im.mode == "P" and im.size == (x1 - x0, y1 - y0)
            assert im.getpalette()[:768] == list(act1.tobytes())
            xmin, ymin, width, height = im.info["direction_box"]
            assert im.info["direction_box"] == anim.direction(d).box
            pixels = np.asarray(im).copy()
            pcx = tmp_path / f"d{d:02d}-f{f:03d}.pcx"
            if width <= 0 or height <= 0:
                assert not pcx.exists() and not pixels.any()
                assert np.asarray(im.crop(im.info["crop"])).shape == anim.frame(d, f).pixels.shape
                continue
            x, y = xmin - x0, ymin - y0
            assert im.info["crop"] == (x, y, x + width, y + height)
            with Image.open(pcx) as expected:
                np.testing.assert_array_equal(np.asarray(im.crop(im.info["crop"])), np.asarray(expected))
            pixels[y:y + height, x:x + width] = 0
            assert not pixels.any(), "pixels outside the direction box"
        with pytest.raises(EOFError):
            im.seek(im.n_frames)


def distinct_runs(frames):
    """The frames with each run of equal ones made one, as Pillow's animation writers keep them."""
    runs = []
    for frame in frames:
        if not runs or not np.array_equal(runs[-1], frame):
            runs.append(frame)
    return runs


@pytest.mark.parametrize("format", ["PNG", "GIF"])
@pytest.mark.parametrize("name", ["walker.dcc", "random-3.dcc", "first-direction-empty.dcc"])
def test_every_frame_saves_to_an_animation_that_pillow_reads_back(files, tmp_path, act1, format, name):
    """Animated PNG as it comes; GIF with disposal=2, so that a frame's transparent pixels do not show the
    frame before (every frame is a whole picture), and optimize=False: Pillow 9.4's palette optimisation
    turns the background of later frames opaque, with images of its own as with these."""
    if name == "first-direction-empty.dcc":  # a first direction of box 0 x 0, a second of pixels
        image = np.zeros((5, 7), np.uint8)
        image[1:4, 2:6] = 33
        kovrast.from_frames([[np.zeros((5, 7), np.uint8)] * 2, [image, image[::-1]]]).save(tmp_path / name)
        source = tmp_path / name
    else:
        source = files / name
    with Image.open(source) as im:
        expected = []
        for i in range(im.n_frames):
            im.seek(i)
            expected.append(np.asarray(im.convert("RGBA")))
        out = tmp_path / f"all.{format.lower()}"
        im.seek(0)
        im.save(out, format, save_all=True, **({"disposal": 2, "optimize": False} if format == "GIF" else {}))
    with Image.open(out) as saved:
        got = []
        for i in range(saved.n_frames):
            saved.seek(i)
            got.append(np.asarray(saved.convert("RGBA")))
    # Transparent pixels may keep any colour: compare the colours of the opaque ones.
    def visible(frame):
        return np.where(frame[..., 3:] > 0, frame, 0)

    want = distinct_runs([visible(f) for f in expected])
    assert len(got) == len(want)
    for a, b in zip(got, want):
        np.testing.assert_array_equal(visible(a), b)


def test_a_first_direction_without_pixels_opens(tmp_path, act1):
    image = np.zeros((5, 7), np.uint8)
    image[1:4, 2:6] = 33
    kovrast.from_frames([[np.zeros((5, 7), np.uint8)], [image]], xmin=[-50, 10], ymin=[0, -3]).save(
        tmp_path / "empty-first.dcc")
    with Image.open(tmp_path / "empty-first.dcc") as im:
        assert im.n_frames == 2 and im.size == (4, 3) and im.info["direction"] == 0
        assert not np.asarray(im).any()
        im.seek(1)
        assert (np.asarray(im) == 33).all()
    kovrast.from_frames([[np.zeros((5, 7), np.uint8)]]).save(tmp_path / "no-pixels.dcc")
    with Image.open(tmp_path / "no-pixels.dcc") as im:  # no image holds 0 pixels
        assert im.size == (1, 1) and not np.asarray(im).any()


def test_grey_ramp_until_a_palette_is_set(files):
    with Image.open(files / "walker.dcc") as im:
        assert im.getpalette()[:9] == [0, 0, 0, 1, 1, 1, 2, 2, 2]


@pytest.mark.parametrize("cut_at", [40, 100, 2000])
def test_a_damaged_dcc_file_raises_an_oserror_naming_it_with_kovrasts_message(files, tmp_path, cut_at):
    cut = tmp_path / "cut.dcc"
    cut.write_bytes((files / "walker.dcc").read_bytes()[:cut_at])
    with pytest.raises(kovrast.pillow.DecodeError) as failed:
        Image.open(cut)
    error = failed.value
    assert isinstance(error, OSError) and isinstance(error, Image.UnidentifiedImageError)
    assert isinstance(error, kovrast.Error)
    with pytest.raises(kovrast.Error) as direct:
        kovrast.open(cut)
    assert str(error) == f"cannot decode DCC file {str(cut)!r}:\n{direct.value}"
    assert "<memory>" not in str(error)
    with cut.open("rb") as f, pytest.raises(OSError) as from_file:
        Image.open(f)
    assert str(from_file.value) == str(error)
    # Named otherwise, it is left to Pillow's other formats.
    other = tmp_path / "cut.bin"
    other.write_bytes(cut.read_bytes())
    with pytest.raises(Image.UnidentifiedImageError, match="cut.bin"):
        Image.open(other)


def test_a_file_that_is_plainly_not_a_dcc_file_is_not_taken(tmp_path):
    text = tmp_path / "notes.dcc"
    text.write_bytes(b"Hello, this is a text file\n")
    with pytest.raises(Image.UnidentifiedImageError, match="notes.dcc"):
        Image.open(text)


def test_frames_edited_through_pillow_save_as_edited(files, tmp_path, act1):
    """A palette index recoloured in every frame with Pillow's point, each frame cropped to its direction box."""
    anim = kovrast.open(files / "random-47.dcc")
    counts = np.bincount(np.concatenate([fr.pixels.ravel() for d in anim for fr in d]), minlength=256)
    old, new = int(np.argmax(counts[1:]) + 1), int(np.argmin(counts))  # the commonest colour, to an unused one
    lut = [new if i == old else i for i in range(256)]
    with Image.open(files / "random-47.dcc") as im:
        for i in range(im.n_frames):
            im.seek(i)
            anim.frame(im.info["direction"], im.info["frame"]).pixels = np.asarray(im.point(lut).crop(im.info["crop"]))
    anim.save(tmp_path / "recoloured.dcc", palette=act1, exact=True)
    original = kovrast.open(files / "random-47.dcc")
    for d in kovrast.open(tmp_path / "recoloured.dcc"):
        for fr in d:
            expected = original.frame(d.index, fr.index).pixels.copy()
            expected[expected == old] = new
            np.testing.assert_array_equal(fr.pixels, expected)


@pytest.mark.parametrize("apart, raised", [(20000, Image.DecompressionBombError),
                                           (2**31 - 2, kovrast.pillow.DecodeError)])
def test_directions_far_apart_are_refused_before_an_image_is_made(tmp_path, apart, raised):
    """One pixel a direction, the two `apart` pixels from the middle each way: an image too large for
    Pillow's own limit, or for any image Pillow holds."""
    dot = np.ones((1, 1), np.uint8)
    kovrast.from_frames([[dot], [dot]], xmin=[-apart, apart], ymin=[-apart, apart]).save(tmp_path / "far.dcc")
    with pytest.raises(raised, match="far.dcc" if raised is kovrast.pillow.DecodeError else "pixels"):
        Image.open(tmp_path / "far.dcc")
