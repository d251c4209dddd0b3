"""Read, edit and write DCC sprite animations as numpy arrays.

    import kovrast
    anim = kovrast.open("walk.dcc")            # a path, or the file's bytes
    pal = kovrast.read_palette("act1.dat")
    for d in anim:
        for fr in d:
            fr.pixels[fr.pixels == 17] = 18    # (height, width) uint8 palette indexes
    anim.save("walk-edited.dcc", palette=pal)

A file holds directions (up to 32), each of the same number of frames (up to
256). Every frame of a direction is an image of the direction box's size, in
8-bit palette indexes, index 0 the transparent background. Boxes are
(xmin, ymin, width, height) tuples in sprite coordinates; a frame's box is
(x, y, width, height) inside its direction box.

Saving packs the frames as kovrast-pack packs an unpacked folder: a frame box
grows to take in pixels painted outside it, a cell of more than four colours
is reduced to four (or refused with exact=True), unchanged cells are carried.

For Aseprite: anim.save_aseprite("walk.aseprite") writes the whole animation as
one sprite (one tag per direction, the header facts as user data), and
kovrast.open("walk.aseprite") packs the edited sprite back, as kovrast-pack does.

Failures that kovrast reports raise kovrast.Error (a ValueError) with
kovrast's message; a direction or frame out of range raises IndexError.
`import kovrast.pillow` lets PIL.Image.open read DCC files.
"""

import operator
import os

import numpy as np

from . import _kovrast
from ._kovrast import Error

__all__ = ["Animation", "Direction", "Error", "Frame", "from_frames", "open", "read_palette"]
__version__ = _kovrast.version()

# The palette used where none is given: index i is the grey (i, i, i).
GREY_RAMP = np.repeat(np.arange(256, dtype=np.uint8), 3).reshape(256, 3)
GREY_RAMP.flags.writeable = False


def _palette_array(palette):
    """A palette as a C-contiguous (256, 3) uint8 array."""
    array = np.asarray(palette)
    if array.shape != (256, 3):
        raise ValueError(f"a palette is a (256, 3) array of 8-bit RGB colours, not of shape {array.shape}")
    if array.dtype != np.uint8:
        if array.dtype.kind not in "iu" or array.min() < 0 or array.max() > 255:
            raise ValueError("a palette's colours are whole numbers from 0 to 255")
        array = array.astype(np.uint8)
    return np.ascontiguousarray(array)


def _indexes(value):
    """Palette indexes as a uint8 array: any array of whole numbers from 0 to 255."""
    array = np.asarray(value)
    if array.dtype == np.uint8:
        return array
    if array.dtype.kind not in "iub" or array.size and (array.min() < 0 or array.max() > 255):
        raise ValueError(f"palette indexes are whole numbers from 0 to 255 (an array of {array.dtype})")
    return array.astype(np.uint8)


def _index(i, n, what, within):
    i = operator.index(i)
    j = i + n if i < 0 else i
    if not 0 <= j < n:
        raise IndexError(f"{what} {i} out of range: {within} has {n}")
    return j


def _path(path):
    return os.fsencode(os.fspath(path))


def read_palette(path):
    """The palette file act1.dat: a (256, 3) uint8 array of 8-bit RGB colours, as kovrast-batch's PNGs use it."""
    return _kovrast.read_palette(_path(path))


def open(source):
    """Decodes a DCC file: a path (str or os.PathLike), or the file's bytes (bytes, bytearray, memoryview).

    An .aseprite sprite (told by its magic number, 0xA5E0 at byte 4) is packed as kovrast-pack
    packs it, then decoded; the animation's palette is the sprite's.
    """
    if isinstance(source, (str, os.PathLike)):
        if _kovrast.is_aseprite(_path(source)):
            return Animation(*_kovrast.open_aseprite_path(_path(source)))
        return Animation(_kovrast.open_path(_path(source)))
    try:
        magic = bytes(memoryview(source).cast("B")[4:6])
    except (TypeError, ValueError):
        magic = b""  # not a flat run of bytes: open_memory tells why
    if magic == b"\xe0\xa5":
        return Animation(*_kovrast.open_aseprite_memory(source))
    return Animation(_kovrast.open_memory(source))


class Frame:
    """Frame f of direction d. `pixels` is writable and kept by the animation."""

    __slots__ = ("_anim", "direction", "index")

    def __init__(self, anim, direction, index):
        self._anim = anim
        self.direction = direction
        self.index = index

    @property
    def pixels(self):
        """(height, width) uint8 palette indexes at the direction box's size; index 0 is the background."""
        return self._anim._pixels(self.direction, self.index)

    @pixels.setter
    def pixels(self, value):
        self._anim._set_pixels(self.direction, self.index, value)

    @property
    def box(self):
        """The frame's box inside its direction box: (x, y, width, height)."""
        return self._anim._file.frame_box(self.direction, self.index)

    @property
    def xoffset(self):
        return self._anim._file.frame_offsets(self.direction, self.index)[0]

    @property
    def yoffset(self):
        return self._anim._file.frame_offsets(self.direction, self.index)[1]

    @property
    def optional_bytes(self):
        return self._anim._file.optional_bytes(self.direction, self.index)

    def to_image(self, palette=None):
        """A PIL image of mode "P" with the palette (the animation's, else a grey ramp), index 0 transparent."""
        from PIL import Image

        pixels = self.pixels
        height, width = pixels.shape
        image = Image.frombytes("P", (width, height), pixels.tobytes())
        image.putpalette(self._anim._palette_or_grey(palette).tobytes())
        image.info["transparency"] = 0
        return image

    def __repr__(self):
        return f"<kovrast.Frame direction {self.direction} frame {self.index} box {self.box}>"


class Direction:
    """Direction d of an animation: a sequence of its frames."""

    __slots__ = ("_anim", "index")

    def __init__(self, anim, index):
        self._anim = anim
        self.index = index

    @property
    def box(self):
        """(xmin, ymin, width, height) in sprite coordinates: the union of its frames' boxes."""
        return self._anim._file.direction_box(self.index)

    def frame(self, f):
        return Frame(self._anim, self.index, _index(f, len(self), "frame", "a direction"))

    def __len__(self):
        return self._anim.frames_per_direction

    def __getitem__(self, f):
        return self.frame(f)

    def __iter__(self):
        return (Frame(self._anim, self.index, f) for f in range(len(self)))

    def __repr__(self):
        return f"<kovrast.Direction {self.index} of {len(self)} frames, box {self.box}>"


class Animation:
    """A decoded DCC file: a sequence of its directions."""

    def __init__(self, file, palette=None):
        self._file = file
        self.directions = file.directions
        self.frames_per_direction = file.frames_per_direction
        self.palette = palette
        # The frame images, made when first asked for.
        self._images = [[None] * self.frames_per_direction for _ in range(self.directions)]

    @property
    def box(self):
        """(xmin, ymin, width, height) of the whole file."""
        return self._file.box

    @property
    def palette(self):
        """The palette that save, to_image and to_sheet use when given none (None: none)."""
        return self._palette

    @palette.setter
    def palette(self, value):
        self._palette = None if value is None else _palette_array(value)

    def direction(self, d):
        return Direction(self, _index(d, self.directions, "direction", "the file"))

    def frame(self, d, f):
        return self.direction(d).frame(f)

    def __len__(self):
        return self.directions

    def __getitem__(self, d):
        return self.direction(d)

    def __iter__(self):
        return (Direction(self, d) for d in range(self.directions))

    def report(self):
        """Exactly what kovrast prints on standard output for this file."""
        return self._file.report()

    def save(self, target, palette=None, exact=False, smallest=False):
        """Packs the frames as kovrast-pack does, into a path (written whole or not at all) or a binary file object.

        palette: the colours that a cell of more than four colours is reduced with (default: the
        animation's); without one such a cell is refused, as with exact=True. smallest: the width
        codes and compression flags that make each direction smallest, rather than the file's own.
        Returns the summary as a dict (bytes, frames, images, cells, cells_reduced, reduced_pixels,
        squared_error, largest_error, boxes_grown, reduction_seconds).
        """
        if palette is None:
            palette = self.palette
        else:
            palette = _palette_array(palette)
        facts = self._file.pack_facts()
        images = [[image for image in frames] for frames in self._images]
        writes = hasattr(target, "write")
        data, summary = _kovrast.pack(facts, images, self._file, palette, bool(exact), bool(smallest),
                                      None if writes else _path(target))
        if writes:
            target.write(data)
        return summary

    def save_aseprite(self, path, palette=None, delay=100):
        """Writes the animation as an .aseprite sprite for the editor, as kovrast-batch --aseprite does.

        One frame per frame, direction after direction, each lasting `delay` ms; one tag per direction
        (d00, d01, ...); the palette's 256 colours (default: the animation's, else a grey ramp),
        index 0 transparent; the header facts as user data, so that kovrast.open or kovrast-pack
        packs the sprite back. The frames are the animation's as they stand (edits included).
        """
        images = [[image for image in frames] for frames in self._images]
        _kovrast.save_aseprite(self._file, images, self._palette_or_grey(palette), int(delay), _path(path))

    def to_sheet(self, palette=None):
        """kovrast-batch's sheet.png of the frames: a PIL image, mode "P", a row per direction, 0 transparent."""
        from PIL import Image

        palette = self._palette_or_grey(palette)
        sheet = _kovrast.sheet([[fr.pixels for fr in d] for d in self], palette)
        image = Image.frombytes("P", (sheet.shape[1], sheet.shape[0]), sheet.tobytes())
        image.putpalette(palette.tobytes())
        image.info["transparency"] = 0
        return image

    def _palette_or_grey(self, palette):
        if palette is not None:
            return _palette_array(palette)
        return self.palette if self.palette is not None else GREY_RAMP

    def _pixels(self, d, f):
        image = self._images[d][f]
        if image is None:
            image = self._images[d][f] = self._file.pixels(d, f)
        return image

    def _set_pixels(self, d, f, value):
        current = self._pixels(d, f)
        array = _indexes(value)
        if array.shape != current.shape:
            raise ValueError(f"direction {d}, frame {f}: an image of shape {current.shape} (the direction box), "
                             f"not {array.shape}")
        current[...] = array

    def __repr__(self):
        return (f"<kovrast.Animation {self.directions} directions x {self.frames_per_direction} frames, "
                f"box {self.box}>")


def _from_pil(image, palette, scratch, n):
    """A PIL image's pixels as palette indexes, matched as kovrast-pack matches a PNG frame image."""
    if palette is None:
        raise ValueError("PIL images are matched to a palette: from_frames(..., palette=...)")
    if image.mode not in ("P", "RGBA", "RGB", "L", "LA"):
        image = image.convert("RGBA")
    path = os.path.join(scratch, f"{n}.png")
    image.save(path, "PNG", compress_level=0)
    pixels, _ = _kovrast.read_image(_path(path), True, image.width, image.height, palette)
    return pixels


def from_frames(frames, palette=None, xmin=0, ymin=0, exact=False):
    """A new animation from its frames, packed as kovrast-pack packs them, then decoded.

    frames: a list per direction of its frames, each a (height, width) array of palette
    indexes (uint8, or whole numbers from 0 to 255), or a PIL image (RGBA or P; other modes
    are taken as RGBA), matched to the palette as kovrast-pack matches a PNG frame image.
    The frames of a direction are of one size. xmin, ymin: the sprite coordinates of the
    images' top-left pixel, one number for every direction or a sequence of one per
    direction. Each frame's box is the box of its non-zero pixels, and the direction box
    their union, as a DCC file stores them; a cell of more than four colours is reduced
    with the palette (refused with exact=True, or without a palette). The palette stays
    the animation's, for save and to_image.
    """
    if palette is not None:
        palette = _palette_array(palette)
    directions = [list(d) for d in frames]

    def per_direction(value, name):
        if isinstance(value, (int, np.integer)):
            return [int(value)] * len(directions)
        values = [operator.index(v) for v in value]
        if len(values) != len(directions):
            raise ValueError(f"{name}: {len(values)} values for {len(directions)} directions")
        return values

    xmins, ymins = per_direction(xmin, "xmin"), per_direction(ymin, "ymin")
    images = []
    scratch = None
    try:
        for d in directions:
            row = []
            for fr in d:
                if hasattr(fr, "getpalette") and hasattr(fr, "mode"):
                    if scratch is None:
                        import tempfile

                        scratch = tempfile.TemporaryDirectory(prefix="kovrast-")
                    fr = _from_pil(fr, palette, scratch.name, sum(map(len, images)) + len(row))
                row.append(np.ascontiguousarray(_indexes(fr)))
            images.append(row)
    finally:
        if scratch is not None:
            scratch.cleanup()
    facts, crops = _kovrast.new_facts(images, xmins, ymins)
    images = [[image[y:y + h, x:x + w] for image in row] for row, (x, y, w, h) in zip(images, crops)]
    data, _ = _kovrast.pack(facts, images, None, palette, bool(exact), True, None)
    return Animation(_kovrast.open_memory(data), palette)
