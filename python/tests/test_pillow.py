"""PIL.Image.open on DCC files through kovrast.pillow, against kovrast's own PCX images."""
import numpy as np
import pytest
from PIL import Image

import kovrast
import kovrast.pillow
from conftest import run_kovrast


@pytest.fixture
def act1(files):
    pal = kovrast.read_palette(files / "act1.dat")
    kovrast.pillow.set_palette(pal)
    yield pal
    kovrast.pillow.set_palette(None)


@pytest.mark.parametrize("name", ["walker.dcc", "random-47.dcc"])
def test_every_frame_is_kovrasts_pcx_image(files, tmp_path, act1, name):
    (tmp_path / "act1.dat").write_bytes((files / "act1.dat").read_bytes())
    status, _ = run_kovrast(files / name, tmp_path)
    assert status == 0
    anim = kovrast.open(files / name)
    with Image.open(files / name) as im:
        assert im.format == "DCC" and im.n_frames == anim.directions * anim.frames_per_direction
        for i in range(im.n_frames):
            im.seek(i)
            d, f = divmod(i, anim.frames_per_direction)
            assert (im.tell(), im.info["direction"], im.info["frame"]) == (i, d, f)
            assert im.info["transparency"] == 0 and im.info["duration"] == 100
            pcx = tmp_path / f"d{d:02d}-f{f:03d}.pcx"
            if anim.direction(d).box[2] <= 0 or anim.direction(d).box[3] <= 0:
                assert not pcx.exists() and 0 in im.size
                continue
            with Image.open(pcx) as expected:
                assert im.mode == "P" and im.size == expected.size
                np.testing.assert_array_equal(np.asarray(im), np.asarray(expected))
            assert im.getpalette()[:768] == list(act1.tobytes())
            np.testing.assert_array_equal(np.asarray(anim.frame(d, f).to_image(act1)), np.asarray(im))
        with pytest.raises(EOFError):
            im.seek(im.n_frames)


def test_grey_ramp_until_a_palette_is_set(files):
    with Image.open(files / "walker.dcc") as im:
        assert im.getpalette()[:9] == [0, 0, 0, 1, 1, 1, 2, 2, 2]


def test_a_damaged_dcc_file_raises_kovrasts_error(files, tmp_path):
    cut = tmp_path / "cut.dcc"
    cut.write_bytes((files / "walker.dcc").read_bytes()[:40])
    with pytest.raises(kovrast.Error):
        Image.open(cut)
    other = tmp_path / "cut.bin"
    other.write_bytes(cut.read_bytes())
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(other)
