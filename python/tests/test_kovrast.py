"""The module on the writer's files: decoding as kovrast decodes, saving as kovrast-pack packs, the errors."""
import io

import numpy as np
import pytest

import kovrast
from conftest import run_kovrast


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


def test_report_and_frames_are_kovrasts(files, dcc_files, tmp_path):
    for dcc in dcc_files:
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


def test_untouched_round_trip_is_exact(files, dcc_files, tmp_path):
    pal = kovrast.read_palette(files / "act1.dat")
    for dcc in dcc_files:
        anim = kovrast.open(dcc)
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
        # The direction box is the union of the frames' non-zero pixels, in sprite coordinates.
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


def test_sheet_is_kovrast_batchs(files, tmp_path):
    import subprocess
    from PIL import Image
    from conftest import command

    pal = kovrast.read_palette(files / "act1.dat")
    batch = command("KOVRAST_EXE").rsplit("/", 1)[0] + "/kovrast-batch"
    subprocess.run([batch, "-q", "--sheet", "--palette", str(files / "act1.dat"), "-o", str(tmp_path),
                    str(files / "walker.dcc")], check=True)
    sheet = kovrast.open(files / "walker.dcc").to_sheet(pal)
    batchs = Image.open(tmp_path / "walker" / "sheet.png")
    assert sheet.size == batchs.size
    np.testing.assert_array_equal(np.asarray(sheet.convert("RGBA")), np.asarray(batchs.convert("RGBA")))


def test_errors_carry_kovrasts_message(files, tmp_path):
    assert issubclass(kovrast.Error, ValueError)
    whole = (files / "walker.dcc").read_bytes()
    cases = {
        "missing.dcc": None,
        "empty.dcc": b"",
        "header.dcc": whole[:10],
        "cut.dcc": whole[: len(whole) // 2],
        "offsets.dcc": whole[:15] + b"\xff\xff\xff\x7f" + whole[19:],
    }
    for name, data in cases.items():
        path = tmp_path / name
        if data is not None:
            path.write_bytes(data)
        with pytest.raises(kovrast.Error) as failed:
            kovrast.open(path)
        status, output = run_kovrast(path, tmp_path)
        assert status == 1 and str(failed.value) and str(failed.value) in output, name
        if data is not None:
            with pytest.raises(kovrast.Error) as from_memory:
                kovrast.open(memoryview(data))
            assert str(from_memory.value)
    with pytest.raises(kovrast.Error):
        kovrast.read_palette(tmp_path / "missing.dat")
    with pytest.raises(TypeError):
        kovrast.open(12)


def test_out_of_range_raises_index_error(files):
    anim = kovrast.open(files / "walker.dcc")
    for get in (lambda: anim.direction(4), lambda: anim.direction(-5), lambda: anim.frame(0, 12),
                lambda: anim[0][-13], lambda: anim.frame(4, 0)):
        with pytest.raises(IndexError):
            get()
    assert anim.direction(-1).index == 3 and len(list(anim)) == 4 and len(anim[0]) == 12


def test_damaged_files_fail_cleanly(files):
    """Bytes of a file replaced, and the file cut, all along it: each opens or raises kovrast.Error."""
    data = min((path.read_bytes() for path in files.glob("random-*.dcc")), key=len)
    opened = 0
    for i in range(0, len(data), max(1, len(data) // 600)):
        for damaged in (data[:i], data[:i] + bytes([data[i] ^ 0xA5]) + data[i + 1:]):
            try:
                anim = kovrast.open(bytes(damaged))
            except kovrast.Error:
                continue
            opened += 1
            for d in anim:
                for fr in d:
                    fr.pixels.sum()
            anim.report()
    assert opened > 0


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
