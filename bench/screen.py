"""When a program's windows were first drawn as they end up: the screen is read over and over from
the moment the program is started, and afterwards each reading is compared with the settled screen
inside the windows, in tiles, so any program can be measured the same way without its help."""

import ctypes
import time
import zlib

TILE = 16
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class Screen:
    """The root window of one X display, read whole."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x = x
        self._display = x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = x.XDefaultRootWindow(self._display)
        self.width = x.XDisplayWidth(self._display, 0)
        self.height = x.XDisplayHeight(self._display, 0)

    def close(self):
        self._x.XCloseDisplay(self._display)

    def read(self):
        """The screen's pixels, bytes_per_line and the bytes."""
        image = self._x.XGetImage(self._display, self._root, 0, 0, self.width, self.height, ALL_PLANES, Z_PIXMAP)
        try:
            line = image.contents.bytes_per_line
            return line, ctypes.string_at(image.contents.data, line * self.height)
        finally:
            self._x.XDestroyImage(image)


class Recording:
    """Readings of the screen (compressed, timed from the moment given) until stop() is called."""

    def __init__(self, screen, started):
        self.screen = screen
        self.started = started
        self.frames = []  # (seconds since started, compressed pixels)
        self.line = 0

    def take(self):
        self.line, pixels = self.screen.read()
        self.frames.append((time.monotonic() - self.started, zlib.compress(pixels, 1)))

    def record_until(self, done, timeout):
        """Reads the screen until done() is true or timeout seconds passed since started."""
        while time.monotonic() - self.started < timeout:
            self.take()
            if done():
                return True
        return False

    def tiles(self, pixels, rectangles):
        """The tiles' digests inside the rectangles (x, y, width, height), keyed by tile."""
        digests = {}
        bytes_per_pixel = self.line // self.screen.width if self.screen.width else 4
        for tx, ty in _tiles_in(rectangles, self.screen.width, self.screen.height):
            start = tx * TILE * bytes_per_pixel
            end = min((tx + 1) * TILE, self.screen.width) * bytes_per_pixel
            crc = 0
            for y in range(ty * TILE, min((ty + 1) * TILE, self.screen.height)):
                offset = y * self.line
                crc = zlib.crc32(pixels[offset + start : offset + end], crc)
            digests[(tx, ty)] = crc
        return digests

    def first_changed(self, rectangles):
        """Seconds from the start to the first reading in which anything in the rectangles changed."""
        if not self.frames:
            return None
        first = self.tiles(zlib.decompress(self.frames[0][1]), rectangles)
        for seconds, compressed in self.frames[1:]:
            if self.tiles(zlib.decompress(compressed), rectangles) != first:
                return seconds
        return None

    def first_settled(self, rectangles, slack=0.01):
        """Seconds from the start to the first reading in which the rectangles show what the last
        reading shows, but for a few tiles (a blinking caret): at most slack of the tiles that changed,
        and at least two. None when no reading showed them."""
        if not self.frames:
            return None
        first = self.tiles(zlib.decompress(self.frames[0][1]), rectangles)
        last = self.tiles(zlib.decompress(self.frames[-1][1]), rectangles)
        changed = [tile for tile, digest in last.items() if first.get(tile) != digest]
        if not changed:
            return None
        allowed = max(2, int(len(changed) * slack))
        for seconds, compressed in self.frames:
            now = self.tiles(zlib.decompress(compressed), rectangles)
            if sum(1 for tile in changed if now[tile] != last[tile]) <= allowed:
                return seconds
        return None


def _tiles_in(rectangles, width, height):
    tiles = set()
    for x, y, w, h in rectangles:
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(width, x + w), min(height, y + h)
        for ty in range(y0 // TILE, (y1 + TILE - 1) // TILE):
            for tx in range(x0 // TILE, (x1 + TILE - 1) // TILE):
                tiles.add((tx, ty))
    return tiles
