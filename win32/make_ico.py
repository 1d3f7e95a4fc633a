#!/usr/bin/env python3
"""Packs PNG pictures into one Windows .ico file, each kept as PNG (which
Windows reads inside icons since Vista), in the order given.
Usage: make_ico.py OUT.ico IN.png..."""
import os
import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make_ico.py: {path} is not a PNG picture")
    return struct.unpack(">II", data[16:24])


def main(out, inputs):
    if not inputs:
        sys.exit(__doc__)
    images = []
    for path in inputs:
        with open(path, "rb") as f:
            data = f.read()
        width, height = png_size(data, path)
        if not (1 <= width <= 256 and 1 <= height <= 256):
            sys.exit(f"make_ico.py: {path} is {width}x{height}; icons go up to 256x256")
        images.append((width, height, data))
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for width, height, data in images:
        # 256 is written as 0; planes 1, 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out + ".new", "wb") as f:
        f.write(header + entries + b"".join(d for _, _, d in images))
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
