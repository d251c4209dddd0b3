"""from_frames against the folder route: kovrast's PCX frames opened with PIL and packed by from_frames give
what kovrast-pack gives of the same folder."""
import numpy as np
import pytest
from PIL import Image

import kovrast
from conftest import DCC_NAMES, kovrast_pack, unpack


def neighbours_palette():
    """Colours in pairs that the PCX's 6-bit rounding makes one (2k and 2k + 1), index 0 among them and
    not a colour of 6 bits."""
    i = np.arange(256)
    k, odd = i // 2, i % 2
    pal = np.stack([4 * (k % 64) + odd, 4 * ((k * 5) % 64) + 2 * odd, 4 * ((k * 11) % 64) + 3 * odd], axis=1)
    pal[0] = (2, 1, 3)
    return pal.astype(np.uint8)


@pytest.fixture(params=["act1.dat", "6-bit neighbours"])
def palette_file(request, files, tmp_path):
    if request.param == "act1.dat":
        return files / "act1.dat"
    path = tmp_path / "neighbours.dat"
    path.write_bytes(neighbours_palette()[:, ::-1].tobytes())  # a palette file holds blue, green, red
    return path


def pil_frames(anim, folder):
    """Each frame as PIL opens kovrast's PCX image of it; an empty array where the direction has none."""
    frames = []
    for d in anim:
        if d.box[2] <= 0 or d.box[3] <= 0:
            frames.append([np.zeros((0, 0), np.uint8) for _ in d])
            continue
        row = []
        for fr in d:
            with Image.open(folder / f"d{d.index:02d}-f{fr.index:03d}.pcx") as im:
                im.load()
                row.append(im)
        frames.append(row)
    return frames


def in_direction_box(anim, d, f, box):
    """Frame f of direction d of `anim` drawn on the direction box `box` (which holds its own)."""
    xmin, ymin, width, height = anim.direction(d).box
    canvas = np.zeros((max(box[3], 0), max(box[2], 0)), np.uint8)
    if width > 0 and height > 0:
        x, y = xmin - box[0], ymin - box[1]
        canvas[y:y + height, x:x + width] = anim.frame(d, f).pixels
    return canvas


@pytest.mark.parametrize("name", DCC_NAMES)
def test_pcx_frames_pack_as_the_folder_route_packs_them(files, tmp_path, palette_file, name):
    anim = kovrast.open(files / name)
    folder = unpack(files / name, tmp_path / "folder", palette_file)
    kovrast_pack(folder, tmp_path / "packed.dcc")
    packed = kovrast.open(tmp_path / "packed.dcc")
    pal = kovrast.read_palette(palette_file)
    frames = pil_frames(anim, folder)
    xmin, ymin = [d.box[0] for d in anim], [d.box[1] for d in anim]

    # With the file's boxes and header: the folder route's frames, box for box and index for index.
    given = kovrast.from_frames(frames, palette=pal, xmin=xmin, ymin=ymin, exact=True,
                                boxes=[[fr.box for fr in d] for d in anim], header=anim.header)
    assert given.header == anim.header == packed.header
    for d in anim:
        if d.box[2] <= 0 or d.box[3] <= 0:
            continue
        assert given.direction(d.index).box == packed.direction(d.index).box == d.box
        for fr in d:
            assert given.frame(d.index, fr.index).box == packed.frame(d.index, fr.index).box == fr.box
            np.testing.assert_array_equal(given.frame(d.index, fr.index).pixels, fr.pixels)
            np.testing.assert_array_equal(packed.frame(d.index, fr.index).pixels, fr.pixels)

    # With the boxes of their pixels: the same pixels, where the sprite has them.
    found = kovrast.from_frames(frames, palette=pal, xmin=xmin, ymin=ymin, exact=True)
    for d in anim:
        for fr in d:
            np.testing.assert_array_equal(in_direction_box(found, d.index, fr.index, d.box), fr.pixels,
                                          err_msg=f"direction {d.index}, frame {fr.index}")


def test_frames_with_a_margin_keep_the_files_cell_grid(files, tmp_path):
    """A direction box 16 x 16 whose frames leave its first row and column empty, each cell of the grid
    on its corner with four colours: exact through a folder, and exact through from_frames, which
    finds that grid again rather than one on the frames' pixels, where cells would hold up to 16."""
    pal = kovrast.read_palette(files / "act1.dat")
    rng = np.random.default_rng(11)
    frames = []
    for f in range(3):
        image = np.zeros((16, 16), np.uint8)
        for ty in range(0, 16, 4):
            for tx in range(0, 16, 4):
                n = 3 if ty == 0 or tx == 0 else 4  # along the margin: three colours and the background
                colours = rng.choice(np.arange(1, 256), n, replace=False)
                tile = rng.choice(colours, (4, 4))
                tile.flat[[5, 6, 7, 9][:n]] = colours  # every one of them, away from the margin
                image[ty:ty + 4, tx:tx + 4] = tile
        image[0, :] = image[:, 0] = 0
        frames.append(image)
    original = kovrast.from_frames([frames], palette=pal, xmin=-8, ymin=-16, exact=True,
                                   boxes=[[(0, 0, 16, 16)] * 3])
    assert original.direction(0).box == (-8, -16, 16, 16)
    original.save(tmp_path / "margin.dcc")
    folder = unpack(tmp_path / "margin.dcc", tmp_path / "folder", files / "act1.dat")
    kovrast_pack(folder, tmp_path / "packed.dcc", "--exact")

    found = kovrast.from_frames([[f for f in pil_frames(original, folder)[0]]], palette=pal, xmin=-8, ymin=-16,
                                exact=True)
    assert found.direction(0).box == (-8, -16, 16, 16)
    for f in range(3):
        np.testing.assert_array_equal(found.frame(0, f).pixels, frames[f])
