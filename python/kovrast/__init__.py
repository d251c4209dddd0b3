"""Read, edit and write DCC sprite animations as numpy arrays.

    import kovrast
    pal = kovrast.read_palette("act1.dat")
    with kovrast.open("walk.dcc") as anim:     # a path, the file's bytes or a binary file object
        for d in anim:
            for fr in d:
                fr.pixels[fr.pixels == 17] = 18    # (height, width) uint8 palette indexes
        anim.save("walk-edited.dcc", palette=pal)

A file holds directions (up to 32), each of the same number of frames (up to
256). Every frame of a direction is an image of the direction box's size, in
8-bit palette indexes, index 0 the transparent background. Boxes are
(xmin, ymin, width, height) tuples in sprite coordinates; a frame's box is
(x, y, width, height) inside its direction box. An animation is a sequence of
its directions and a direction of its frames, both indexed and sliced as
lists are.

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
import errno
import io
import itertools
import operator
import os
import stat
import threading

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


def _indexed_image(pixels, palette):
    """A PIL image of mode "P" of (height, width) palette indexes, index 0 transparent."""
    from PIL import Image

    height, width = pixels.shape
    image = Image.new("P", (width, height))
    if width and height:
        image.frombytes(pixels.tobytes())
    image.putpalette(palette.tobytes())
    image.info["transparency"] = 0
    return image


def read_palette(path):
    """The palette file act1.dat: a (256, 3) uint8 array of 8-bit RGB colours, as kovrast-batch's PNGs use it."""
    return _kovrast.read_palette(_path(path))


# The file header's bytes before the direction offsets, and the counts that
# the decoder's record holds.
_HEADER_BYTES, _MAX_DIRECTIONS, _MAX_FRAMES = _kovrast.HEADER_BYTES, _kovrast.MAX_DIRECTIONS, _kovrast.MAX_FRAMES
# One byte more than the loader takes of a file.
_READ_LIMIT = 2**31
_MEMORY_NAME = "<memory>"


def _header_problem(head):
    """Why a file that begins with `head` (its header before the direction offsets, or all of a shorter
    file) is plainly not a DCC file; None when its header could be a DCC file's."""
    if len(head) < _HEADER_BYTES:
        return f"{len(head)} bytes, shorter than the {_HEADER_BYTES} bytes of a DCC file's header"
    directions = head[2]
    frames = int.from_bytes(head[3:7], "little", signed=True)
    if directions > _MAX_DIRECTIONS:
        return f"its header gives {directions} directions, a DCC file has at most {_MAX_DIRECTIONS}"
    if frames < 0:
        return f"its header gives {frames} frames per direction, a count below 0"
    if frames > _MAX_FRAMES:
        return f"its header gives {frames} frames per direction, a DCC file has at most {_MAX_FRAMES}"
    return None


def _head_of_path(path):
    """The header of a regular file (its bytes before the direction offsets), or None; opened without
    blocking, so never a FIFO's."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        return os.read(fd, _HEADER_BYTES)
    except OSError:
        return None
    finally:
        os.close(fd)


def _failure(error, head, name):
    """kovrast's failure as kovrast.Error: its text, with the file's name where kovrast could only say that
    it came from memory, after a line saying so where the file is plainly not a DCC file."""
    text = str(error)
    if name is not None and name != _MEMORY_NAME:
        for opening in ("Fatal error while loading ", "Fatal error while decoding "):
            if text.startswith(opening + _MEMORY_NAME + " :"):
                text = opening + name + text[len(opening) + len(_MEMORY_NAME):]
                break
    problem = _header_problem(head) if head is not None else None
    if problem is not None:
        text = f"{name if name is not None else _MEMORY_NAME}: not a DCC file: {problem}\n{text}"
    return Error(text)


def _name_of(file_object):
    """The path that a file object was opened by, when it says one."""
    name = getattr(file_object, "name", None)
    if isinstance(name, (str, bytes, os.PathLike)):
        return os.fsdecode(name)
    return None


def _read_all(file_object):
    """Every byte a binary file object gives until its end (at most one past what the loader takes)."""
    chunks, total = [], 0
    while total < _READ_LIMIT:
        chunk = file_object.read(min(1 << 20, _READ_LIMIT - total))
        if chunk is None:
            raise BlockingIOError(errno.EAGAIN, f"the file object had no bytes ready after {total} bytes "
                                  "(a non-blocking stream): read it whole first")
        if isinstance(chunk, str):
            raise TypeError("a DCC file is read from a binary file object (opened with 'rb'), not a text one")
        if not chunk:
            break
        chunks.append(bytes(chunk))
        total += len(chunks[-1])
    return b"".join(chunks)


def _head_of_buffer(data):
    try:
        view = memoryview(data)
        return view.cast("B")[:_HEADER_BYTES].tobytes() if view.c_contiguous else None
    except (TypeError, ValueError):
        return None


def open(source):
    """Decodes a DCC file: a path (str or os.PathLike), the file's bytes (bytes, bytearray, memoryview or
    any other buffer), or a binary file object (anything with read), read to its end.

    The animation is a context manager: `with kovrast.open(...) as anim:` closes it at the end.
    An .aseprite sprite (told by its magic number, 0xA5E0 at byte 4) is packed as kovrast-pack
    packs it, then decoded; the animation's palette is the sprite's.
    """
    if isinstance(source, (str, os.PathLike)):
        path = _path(source)
        if _kovrast.is_aseprite(path):
            return Animation(*_kovrast.open_aseprite_path(path))
        try:
            return Animation(_kovrast.open_path(path))
        except Error as e:
            raise _failure(e, _head_of_path(path), os.fsdecode(path)) from None
    if hasattr(source, "read"):
        return _open_memory(_read_all(source), _name_of(source))
    return _open_memory(source, None)


def _open_memory(data, name):
    """Decodes bytes; a failure names the file they came from when `name` is not None."""
    try:
        magic = bytes(memoryview(data).cast("B")[4:6])
    except (TypeError, ValueError):
        magic = b""  # not a flat run of bytes: open_memory tells why
    if magic == b"\xe0\xa5":
        return Animation(*_kovrast.open_aseprite_memory(data))
    try:
        return Animation(_kovrast.open_memory(data))
    except Error as e:
        raise _failure(e, _head_of_buffer(data), name) from None


def _write_all(target, data):
    """Writes every byte into a binary file object, as io.BufferedWriter's callers expect, or raises
    naming how many it took."""
    view, size, written = memoryview(data), len(data), 0
    while written < size:
        try:
            n = target.write(view[written:])
        except BlockingIOError as e:
            written += e.characters_written
            raise BlockingIOError(e.errno, f"the file object took {written} of the {size} bytes and would block",
                                  written) from e
        if n is None:
            if isinstance(target, io.RawIOBase):  # a raw stream that would block
                raise BlockingIOError(errno.EAGAIN, f"the file object took {written} of the {size} bytes "
                                      "and would block", written)
            return  # a writer that says nothing takes everything
        if isinstance(n, bool) or not isinstance(n, int) or not 0 <= n <= size - written:
            raise OSError(f"the file object's write returned {n!r} for {size - written} bytes, "
                          f"after {written} of the {size} bytes")
        if n == 0:
            raise OSError(f"the file object took {written} of the {size} bytes and then none")
        written += n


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
        try:
            return self._anim._images[self.direction][self.index]
        except TypeError:  # the direction's frames not taken yet, or the animation closed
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
        """A PIL image of mode "P" with the palette (the animation's, else a grey ramp), index 0 transparent;
        0 x 0 pixels where the direction box has none."""
        return _indexed_image(self.pixels, self._anim._palette_or_grey(palette))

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
        """Frame f, or a list of the frames of a slice."""
        if isinstance(f, slice):
            return [Frame(self._anim, self.index, i) for i in range(len(self))[f]]
        return self.frame(f)

    def __iter__(self):
        n = len(self)
        return map(Frame, itertools.repeat(self._anim, n), itertools.repeat(self.index, n), range(n))

    def __repr__(self):
        return f"<kovrast.Direction {self.index} of {len(self)} frames, box {self.box}>"


class Animation:
    """A decoded DCC file: a sequence of its directions, and a context manager that closes it."""

    def __init__(self, file, palette=None):
        self._handle = file
        self.directions = file.directions
        self.frames_per_direction = file.frames_per_direction
        self.palette = palette
        # The frame images of each direction, made together when one of them is first asked for (a list
        # of arrays, each its own or a view of one array of the direction's). Made under the lock, as the
        # copy lets other threads run: a direction's images are made once.
        self._images = [None] * self.directions
        self._making = threading.Lock()

    @property
    def _file(self):
        if self._handle is None:
            raise ValueError("the animation is closed")
        return self._handle

    def close(self):
        """Releases the decoded file and the frame images it keeps; the animation can't be used after."""
        with self._making:
            self._handle = None
            self._images = None

    @property
    def closed(self):
        return self._handle is None

    def __enter__(self):
        self._file  # a closed animation is not opened again
        return self

    def __exit__(self, *exc_info):
        self.close()

    @property
    def box(self):
        """(xmin, ymin, width, height) of the whole file."""
        return self._file.box

    @property
    def header(self):
        """The file header's own fields as a dict (file_signature, version, tag, final_dc6_size), as
        from_frames takes them."""
        return self._file.header()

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
        """Direction d, or a list of the directions of a slice."""
        if isinstance(d, slice):
            return [Direction(self, i) for i in range(self.directions)[d]]
        return self.direction(d)

    def __iter__(self):
        return (Direction(self, d) for d in range(self.directions))

    def report(self):
        """Exactly what kovrast prints on standard output for this file."""
        return self._file.report()

    def save(self, target, palette=None, exact=False, smallest=False):
        """Packs the frames as kovrast-pack does, into a path (written whole or not at all) or a binary file
        object (every byte written, as io.BufferedWriter's callers expect, or an OSError naming how many).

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
        file = self._file
        facts = file.pack_facts()
        images = [[None] * self.frames_per_direction if frames is None else list(frames) for frames in self._images]
        writes = hasattr(target, "write")
        data, summary = _kovrast.pack(facts, images, file, palette, bool(exact), bool(smallest),
                                      None if writes else _path(target))
        if writes:
            _write_all(target, data)
        return summary

    def save_aseprite(self, path, palette=None, delay=100):
        """Writes the animation as an .aseprite sprite for the editor, as kovrast-batch --aseprite does.

        One frame per frame, direction after direction, each lasting `delay` ms; one tag per direction
        (d00, d01, ...); the palette's 256 colours (default: the animation's, else a grey ramp),
        index 0 transparent; the header facts as user data, so that kovrast.open or kovrast-pack
        packs the sprite back. The frames are the animation's as they stand (edits included).
        """
        file = self._file
        images = [[None] * self.frames_per_direction if frames is None else list(frames) for frames in self._images]
        _kovrast.save_aseprite(file, images, self._palette_or_grey(palette), int(delay), _path(path))

    def to_sheet(self, palette=None):
        """kovrast-batch's sheet.png of the frames at its defaults, on one page however high: a PIL image, mode
        "P", each frame trimmed, rows by direction, 0 transparent; 0 x 0 pixels where no frame has any
        (kovrast-batch writes no sheet then). Where kovrast-batch would go on to further pages (sheet-1.png ...)
        past 4096 pixels high, this one image grows as high as the frames need.

        A sheet past kovrast-batch's cap is refused with kovrast.Error before any frame is taken, as
        kovrast-batch refuses it.
        """
        palette = self._palette_or_grey(palette)
        _kovrast.sheet_size([(max(d.box[2], 0), max(d.box[3], 0), len(d)) for d in self])
        return _indexed_image(_kovrast.sheet([[fr.pixels for fr in d] for d in self], palette), palette)

    def _palette_or_grey(self, palette):
        if palette is not None:
            return _palette_array(palette)
        return self.palette if self.palette is not None else GREY_RAMP

    def _pixels(self, d, f):
        with self._making:
            file = self._file
            images = self._images[d]
            if images is None:
                images = self._images[d] = list(file.direction_pixels(d))
        return images[f]

    def _set_pixels(self, d, f, value):
        current = self._pixels(d, f)
        array = _indexes(value)
        if array.shape != current.shape:
            raise ValueError(f"direction {d}, frame {f}: an image of shape {current.shape} (the direction box), "
                             f"not {array.shape}")
        current[...] = array

    def __repr__(self):
        if self.closed:
            return "<kovrast.Animation, closed>"
        return (f"<kovrast.Animation {self.directions} directions x {self.frames_per_direction} frames, "
                f"box {self.box}>")


def _keeps_indexes(image, palette):
    """Whether a PIL image of mode "P" gives its indexes as they are: its palette is `palette` or the
    6-bit rounding of it (a PCX image's, as kovrast writes it, in any widening back to 8 bits), and no
    index other than 0 is transparent; as kovrast-pack reads a frame image."""
    colours = image.getpalette()
    if not colours:
        return False
    own = np.array(colours[:768], dtype=np.uint8).reshape(-1, 3)
    ours = palette[:len(own)]
    if not (np.array_equal(own, ours) or np.array_equal(own >> 2, ours >> 2)):
        return False
    transparency = image.info.get("transparency")
    if isinstance(transparency, (bytes, bytearray)):
        if any(alpha != 255 for alpha in transparency[1:]):
            return False
    elif transparency not in (None, 0):
        return False
    return len(own) == 256 or image.getextrema()[1] < len(own)


def _from_pil(image, palette, scratch, n):
    """A PIL image's pixels as palette indexes, read as kovrast-pack reads a frame image; scratch() gives a
    folder for the PNG file that colours are matched through."""
    if palette is None:
        raise ValueError("PIL images are matched to a palette: from_frames(..., palette=...)")
    if image.mode == "P" and _keeps_indexes(image, palette):
        return np.asarray(image, dtype=np.uint8)
    if image.mode not in ("P", "RGBA", "RGB", "L", "LA"):
        image = image.convert("RGBA")
    path = os.path.join(scratch(), f"{n}.png")
    image.save(path, "PNG", compress_level=0)
    pixels, _ = _kovrast.read_image(_path(path), True, image.width, image.height, palette)
    return pixels


_HEADER_FIELDS = ("file_signature", "version", "tag", "final_dc6_size")


def from_frames(frames, palette=None, xmin=0, ymin=0, exact=False, boxes=None, header=None):
    """A new animation from its frames, packed as kovrast-pack packs them, then decoded.

    frames: a list per direction of its frames, each a (height, width) array of palette
    indexes (uint8, or whole numbers from 0 to 255), or a PIL image. A PIL image of mode "P"
    whose palette is the palette given or its 6-bit rounding (kovrast's PCX frames opened
    with PIL) gives its indexes as they are; any other is matched to the palette as
    kovrast-pack matches a PNG frame image (modes other than P, RGBA, RGB, L and LA are
    taken as RGBA). The frames of a direction are of one size. xmin, ymin: the sprite
    coordinates of the images' top-left pixel, one number for every direction or a
    sequence of one per direction.

    boxes: each frame's box (x, y, width, height) in its image, as Frame.box gives it; a list
    per direction of one box (or None) a frame, or None for a direction. A frame's box is
    the one given, grown to take in its non-zero pixels: with a file's boxes, its frames at
    their direction box's size (as kovrast writes them and Frame.pixels gives them) are
    packed cell for cell as kovrast-pack packs them from a folder. Without one, a frame's
    box is the box of its non-zero pixels. The direction box is the union of the frame
    boxes, as a DCC file stores them, and its cell grid lies on every 4th column and row
    from its corner; for a direction without boxes, the frames at the left (top) edge of
    the union may reach back up to 3 pixels within the images, and of those 16 places of
    the grid the one that leaves the fewest cells of more than four colours is taken (the
    nearest on a tie), so that frames cut from a direction whose frames had a margin there
    get its grid back.

    A cell of more than four colours is reduced with the palette (refused with exact=True,
    or without a palette). header: the file header's fields (file_signature, version, tag,
    final_dc6_size, as Animation.header gives them); those not given are the writer's
    (0x74, 6, 1 and 0). The palette stays the animation's, for save and to_image.
    """
    if palette is not None:
        palette = _palette_array(palette)
    directions = [list(d) for d in frames]
    header = dict(header or {})
    unknown = sorted(set(header) - set(_HEADER_FIELDS))
    if unknown:
        raise ValueError(f"header: no field {', '.join(unknown)}; the fields are {', '.join(_HEADER_FIELDS)}")
    header = {name: operator.index(value) for name, value in header.items()}
    if boxes is not None:
        boxes = [None if row is None else [None if box is None else tuple(operator.index(v) for v in box)
                                           for box in row] for row in boxes]

    def per_direction(value, name):
        if isinstance(value, (int, np.integer)):
            return [int(value)] * len(directions)
        values = [operator.index(v) for v in value]
        if len(values) != len(directions):
            raise ValueError(f"{name}: {len(values)} values for {len(directions)} directions")
        return values

    xmins, ymins = per_direction(xmin, "xmin"), per_direction(ymin, "ymin")
    images = []
    scratch = []

    def scratch_folder():
        if not scratch:
            import tempfile

            scratch.append(tempfile.TemporaryDirectory(prefix="kovrast-"))
        return scratch[0].name

    try:
        for d in directions:
            row = []
            for fr in d:
                if hasattr(fr, "getpalette") and hasattr(fr, "mode"):
                    fr = _from_pil(fr, palette, scratch_folder, sum(map(len, images)) + len(row))
                row.append(np.ascontiguousarray(_indexes(fr)))
            images.append(row)
    finally:
        for folder in scratch:
            folder.cleanup()
    facts, crops = _kovrast.new_facts(images, xmins, ymins, boxes, header)
    images = [[image[y:y + h, x:x + w] for image in row] for row, (x, y, w, h) in zip(images, crops)]
    data, _ = _kovrast.pack(facts, images, None, palette, bool(exact), True, None)
    return Animation(_kovrast.open_memory(data), palette)
