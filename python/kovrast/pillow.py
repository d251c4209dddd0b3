"""Pillow reads DCC files once this module is imported:

    import kovrast.pillow
    from PIL import Image
    kovrast.pillow.set_palette(kovrast.read_palette("act1.dat"))
    im = Image.open("walk.dcc")
    for i in range(im.n_frames):
        im.seek(i)        # direction i // frames_per_direction, frame i % frames_per_direction

Every frame is a mode "P" image of its direction box's size, with the palette
given to set_palette (a grey ramp until then) and info["transparency"] 0;
info["direction"], info["frame"] and info["duration"] (100 ms) tell which
frame it is. A file that fails to decode raises kovrast.Error when its name
ends in ".dcc"; any other file that kovrast cannot decode is left to Pillow's
other formats.
"""

from PIL import Image, ImageFile, ImagePalette

import kovrast

__all__ = ["DccImageFile", "set_palette"]

FRAME_DURATION_MS = 100

_palette = kovrast.GREY_RAMP


def set_palette(palette):
    """The palette of the images opened from now on (None: the grey ramp again)."""
    global _palette
    _palette = kovrast.GREY_RAMP if palette is None else kovrast._palette_array(palette)


def _accept(prefix):
    # A DCC file has no magic number: its header's counts must be ones that a
    # file can hold (1 to 32 directions of 1 to 256 frames).
    if len(prefix) < 7:
        return False
    frames = int.from_bytes(prefix[3:7], "little", signed=True)
    return 1 <= prefix[2] <= 32 and 1 <= frames <= 256


class DccImageFile(ImageFile.ImageFile):
    format = "DCC"
    format_description = "DCC sprite animation"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        try:
            self._dcc = kovrast.open(self.fp.read())
        except kovrast.Error as e:
            if str(self.filename or "").lower().endswith(".dcc"):
                raise
            raise SyntaxError(str(e)) from None
        self.n_frames = self._dcc.directions * self._dcc.frames_per_direction
        self.is_animated = self.n_frames > 1
        self._dcc_palette = _palette.tobytes()
        self._dcc_index = -1
        self._go(0)

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._go(frame)

    def tell(self):
        return self._dcc_index

    def _go(self, i):
        d, f = divmod(i, self._dcc.frames_per_direction)
        _, _, width, height = self._dcc.direction(d).box
        self._dcc_index = i
        self._dcc_frame = self._dcc.frame(d, f)
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = "P"  # Pillow 10.1 on: mode is read-only
        else:
            self.mode = "P"
        self._size = (max(width, 0), max(height, 0))
        self.palette = ImagePalette.raw("RGB", self._dcc_palette)
        self.info.update(transparency=0, direction=d, frame=f, duration=FRAME_DURATION_MS)
        self.im = None
        # Read by load(): the frame's pixels come from the decoded file, not from fp.
        self.tile = [("raw", (0, 0) + self._size, 0, ("P", 0, 1))]

    def load(self):
        if self.tile:
            self.tile = []
            self.im = Image.core.new(self.mode, self.size)
            if self.size[0] and self.size[1]:
                self.frombytes(self._dcc_frame.pixels.tobytes())
        return Image.Image.load(self)


Image.register_open(DccImageFile.format, DccImageFile, _accept)
Image.register_extension(DccImageFile.format, ".dcc")
