#!/usr/bin/env python3
"""Renders the program's icon as PNG files of any size, for the desktop's icon theme.

The picture is the one the default window icon is drawn from
(tools/gen_default_icon.py, which describes it in a 32 x 32 frame); here it is
sampled at the requested size instead of enlarging the 32 pixel image, so the
large icons stay sharp. At 32 pixels the result is the window icon, pixel for
pixel.

    gen_icons.py <out dir> <size>...       writes <out dir>/<size>x<size>.png

Python's standard library only.
"""

import os
import runpy
import struct
import sys
import zlib
from pathlib import Path

PICTURE = Path(__file__).resolve().parent.parent / "tools" / "gen_default_icon.py"
# Samples per picture unit along each axis: the window icon's 32 pixels use
# 16 x 16 samples each, and every size keeps at least 4 x 4 per pixel so that
# edges stay smooth without the largest size taking long to draw.
SAMPLES_PER_UNIT = 16
MIN_SAMPLES = 4
MAX_SIZE = 1024


class Picture:
    """The drawing of the window icon: its frame ``size``, ``orange`` and ``is_white(x, y)``."""

    def __init__(self, path=PICTURE):
        names = runpy.run_path(str(path), run_name="default_icon_picture")
        self.size = names["SIZE"]
        self.orange = names["ORANGE"]
        self.is_white = names["is_white"]


def render(picture, size):
    """The picture at ``size`` x ``size`` as RGBA bytes, rows top to bottom."""
    frame = picture.size
    scale = frame / size
    samples = max(MIN_SAMPLES, round(SAMPLES_PER_UNIT * frame / size))
    offsets = [(s + 0.5) / samples for s in range(samples)]
    total = samples * samples
    is_white = picture.is_white
    orange = picture.orange
    data = bytearray()
    for row in range(size):
        ys = [(row + o) * scale for o in offsets]
        for col in range(size):
            xs = [(col + o) * scale for o in offsets]
            hits = sum(is_white(x, y) for y in ys for x in xs)
            w = hits / total
            data.extend(round(c * (1 - w) + 255 * w) for c in orange)
            data.append(255)
    return bytes(data)


def png(width, height, rgba):
    """An 8-bit RGBA PNG, unfiltered rows."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} <out dir> <size>...", file=sys.stderr)
        return 2
    out_dir = Path(argv[1])
    try:
        sizes = [int(text) for text in argv[2:]]
    except ValueError:
        print(f"sizes must be whole numbers: {argv[2:]}", file=sys.stderr)
        return 2
    if any(not 1 <= size <= MAX_SIZE for size in sizes):
        print(f"sizes must be between 1 and {MAX_SIZE}: {sizes}", file=sys.stderr)
        return 2
    picture = Picture()
    out_dir.mkdir(parents=True, exist_ok=True)
    for size in sizes:
        target = out_dir / f"{size}x{size}.png"
        # Written next to the target and renamed, so an interrupted build leaves no half file.
        temporary = target.with_name(target.name + f".{os.getpid()}.tmp")
        temporary.write_bytes(png(size, size, render(picture, size)))
        os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
