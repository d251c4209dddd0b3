"""Pillow reads DCC files once this module is imported:

    import kovrast.pillow
    from PIL import Image
    kovrast.pillow.set_palette(kovrast.read_palette("act1.dat"))
    with Image.open("walk.dcc") as im:
        im.save("walk.png", save_all=True)     # an animated PNG of every frame
        im.save("walk.gif", save_all=True, disposal=2, optimize=False)
        for i in range(im.n_frames):
            im.seek(i)    # direction i // frames_per_direction, frame i % frames_per_direction

Every frame is a mode "P" image of one size, the box of the whole file (the
union of the direction boxes that hold pixels), with the frame at its
direction box's place in it and index 0 (transparent) around it; a frame of a
direction without pixels is index 0 alone. The palette is the one given to
set_palette (a grey ramp until then), info["transparency"] is 0, and
info["direction"], info["frame"], info["direction_box"] (xmin, ymin, width,
height in sprite coordinates) and info["duration"] (100 ms) tell which frame it
is; info["crop"] is the direction box's place in the image, so that
im.crop(im.info["crop"]) is the frame at its direction box's size (as kovrast
writes it and Frame.pixels gives it; 0 x 0 where the box has no pixels), and
info["offset"] the image's top-left corner in sprite coordinates.
Every frame is a whole picture: a GIF of them is saved with disposal=2, so
that a frame's transparent pixels do not show the frame before, and with
optimize=False, as Pillow 9.4's palette optimisation makes the background of
later frames opaque (with any images); its animated PNG writer needs nothing.

A file whose name ends in ".dcc" and that kovrast cannot decode raises
DecodeError, which is Pillow's UnidentifiedImageError (an OSError) and
kovrast.Error at once, naming the file and carrying kovrast's message; any
other file that kovrast cannot decode is left to Pillow's other formats.
"""

from PIL import Image, ImageFile, ImagePalette

import kovrast

__all__ = ["DccImageFile", "DecodeError", "set_palette"]

FRAME_DURATION_MS = 100
# The side of an image that Pillow holds.
_MAX_SIDE = 2**31 - 1

_palette = kovrast.GREY_RAMP


class DecodeError(Image.UnidentifiedImageError, kovrast.Error):
    """A DCC file that kovrast cannot decode, opened with PIL.Image.open."""


def set_palette(palette):
    """The palette of the images opened from now on (None: the grey ramp again)."""
    global _palette
    _palette = kovrast.GREY_RAMP if palette is None else kovrast._palette_array(palette)


def _accept(prefix):
    # A DCC file has no magic number: its header must be one that a DCC file can have.
    return kovrast._header_problem(prefix[:kovrast._HEADER_BYTES]) is None


class DccImageFile(ImageFile.ImageFile):
    format = "DCC"
    format_description = "DCC sprite animation"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        name = str(self.filename or kovrast._name_of(self.fp) or "")
        try:
            self._dcc = kovrast._open_memory(kovrast._read_all(self.fp), name or None)
        except kovrast.Error as e:
            if not name.lower().endswith(".dcc"):
                raise SyntaxError(str(e)) from None
            raise DecodeError(f"cannot decode DCC file {name!r}:\n{e}") from None
        self.n_frames = self._dcc.directions * self._dcc.frames_per_direction
        if self.n_frames == 0:
            raise DecodeError(f"cannot open DCC file {name or self.fp!r}: it holds no frames")
        self.is_animated = self.n_frames > 1
        boxes = [d.box for d in self._dcc]
        shown = [b for b in boxes if b[2] > 0 and b[3] > 0]
        if shown:
            x0, y0 = min(b[0] for b in shown), min(b[1] for b in shown)
            x1, y1 = max(b[0] + b[2] for b in shown), max(b[1] + b[3] for b in shown)
        else:  # nothing to show; Pillow holds no image of 0 pixels
            x0, y0, x1, y1 = 0, 0, 1, 1
        if x1 - x0 > _MAX_SIDE or y1 - y0 > _MAX_SIDE:
            raise DecodeError(f"cannot open DCC file {name or self.fp!r}: its directions span "
                              f"{x1 - x0} x {y1 - y0} pixels, more than an image holds")
        self._dcc_origin = (x0, y0)
        self._dcc_boxes = boxes
        self._size = (x1 - x0, y1 - y0)
        self.info["offset"] = self._dcc_origin
        self._dcc_palette = _palette.tobytes()
        self._dcc_index = -1
        self._go(0, draw=False)  # drawn by load(), once Pillow has taken the image's size

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._go(frame)

    def tell(self):
        return self._dcc_index

    def load(self):
        if self.tile:
            self._draw()
        return super().load()

    def _go(self, i, draw=True):
        """Frame i, drawn whole unless told: nothing is left to read from the file."""
        d, f = divmod(i, self._dcc.frames_per_direction)
        xmin, ymin, width, height = self._dcc_boxes[d]
        self._dcc_index = i
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = "P"  # Pillow 10.1 on: mode is read-only
        else:
            self.mode = "P"
        x, y = xmin - self._dcc_origin[0], ymin - self._dcc_origin[1]
        crop = (x, y, x + width, y + height) if width > 0 and height > 0 else (0, 0, 0, 0)
        self.info.update(transparency=0, direction=d, frame=f, direction_box=self._dcc_boxes[d], crop=crop,
                         duration=FRAME_DURATION_MS)
        self.palette = ImagePalette.raw("RGB", self._dcc_palette)
        self.im = None
        # Until drawn, a tile that no decoder reads: load() draws the frame.
        self.tile = [("raw", (0, 0) + self.size, 0, ("P", 0, 1))]
        if draw:
            self._draw()

    def _draw(self):
        d, f = self.info["direction"], self.info["frame"]
        crop = self.info["crop"]
        self.tile = []
        self.im = Image.core.fill("P", self.size, 0)
        if crop[2] > crop[0] and crop[3] > crop[1]:
            frame = Image.frombytes("P", (crop[2] - crop[0], crop[3] - crop[1]),
                                    self._dcc.frame(d, f).pixels.tobytes())
            self.im.paste(frame.im, crop)
        Image.Image.load(self)  # the palette into the image


Image.register_open(DccImageFile.format, DccImageFile, _accept)
Image.register_extension(DccImageFile.format, ".dcc")
