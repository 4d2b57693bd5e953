#!/usr/bin/env python3
"""Packs PNG images into one Windows icon (.ico), each kept as PNG, which every Windows since
Vista reads:  make_ico.py OUT.ico IN.png [IN.png ...]  (largest last or first, any order)."""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"{name}: not a PNG image")
    width, height = struct.unpack(">II", data[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        sys.exit(f"{name}: {width}x{height} does not fit an icon (256 at most)")
    return width, height


def main(out, inputs):
    images = []
    for name in inputs:
        with open(name, "rb") as source:
            data = source.read()
        images.append((png_size(data, name), data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for (width, height), data in images:
        # 256 is written as 0; 32 bits per pixel, one plane.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as target:
        target.write(header + directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
