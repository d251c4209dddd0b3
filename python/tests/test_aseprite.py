"""Animations through .aseprite sprites: save_aseprite, and kovrast.open of a sprite."""
import numpy as np
import pytest

import kovrast


def test_sprite_round_trip_packs_as_save_does(files, dcc_files, tmp_path):
    pal = kovrast.read_palette(files / "act1.dat")
    for dcc in dcc_files:
        anim = kovrast.open(dcc)
        anim.palette = pal
        sprite = tmp_path / (dcc.stem + ".aseprite")
        anim.save_aseprite(sprite, delay=80)
        assert sprite.read_bytes()[4:6] == b"\xe0\xa5"
        packed = tmp_path / (dcc.stem + ".dcc")
        anim.save(packed)
        back = kovrast.open(sprite)
        assert back.report() == kovrast.open(packed).report(), dcc.name
        assert np.array_equal(back.palette, pal)
        assert kovrast.open(sprite.read_bytes()).report() == back.report()


def test_edited_frames_are_written(files, tmp_path):
    anim = kovrast.open(files / "walker.dcc")
    anim.palette = kovrast.read_palette(files / "act1.dat")
    fr = anim.frame(1, 2)
    pixels = fr.pixels
    drawn = pixels != 0
    pixels[drawn] = 7
    fr.pixels = pixels
    anim.save_aseprite(tmp_path / "edited.aseprite")
    back = kovrast.open(tmp_path / "edited.aseprite")
    assert np.array_equal(back.frame(1, 2).pixels != 0, drawn)
    assert set(np.unique(back.frame(1, 2).pixels)) <= {0, 7}
    assert np.array_equal(back.frame(0, 0).pixels, anim.frame(0, 0).pixels)


def test_a_damaged_sprite_raises_with_its_place(files, tmp_path):
    anim = kovrast.open(files / "walker.dcc")
    anim.save_aseprite(tmp_path / "walker.aseprite")
    data = (tmp_path / "walker.aseprite").read_bytes()
    (tmp_path / "cut.aseprite").write_bytes(data[: len(data) // 2])
    with pytest.raises(kovrast.Error, match="cut.aseprite: the file is cut"):
        kovrast.open(tmp_path / "cut.aseprite")
    with pytest.raises(ValueError, match="delay"):
        anim.save_aseprite(tmp_path / "slow.aseprite", delay=70000)
