#!/usr/bin/env python3
"""Turns a 24-bit (or 32-bit) uncompressed BMP file, as ovrobot shot writes it, into a PNG.

Usage: bmp_to_png.py IN.bmp OUT.png   (exit 0 done, 1 not a BMP it can read, 2 usage)
Only the standard library: struct for the headers, zlib for the PNG's compressed data.
"""
import struct
import sys
import zlib


def read_bmp(data):
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError("not a BMP file")
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if header_size < 40 or planes != 1 or bits not in (24, 32) or compression != 0:
        raise ValueError("only uncompressed 24- and 32-bit BMP files are supported")
    if width <= 0 or height == 0:
        raise ValueError("empty picture")
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * step + 3) & ~3
    if pixel_offset + stride * height > len(data):
        raise ValueError("the file is shorter than its picture")
    rows = []
    for y in range(height):
        row_start = pixel_offset + (y if top_down else height - 1 - y) * stride
        row = bytearray()
        for x in range(width):
            b, g, r = data[row_start + x * step: row_start + x * step + 3]
            row += bytes((r, g, b))
        rows.append(bytes(row))
    return width, height, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_bytes(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) != 3:
        print("usage: bmp_to_png.py IN.bmp OUT.png", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            width, height, rows = read_bmp(f.read())
    except (OSError, ValueError) as e:
        print(f"bmp_to_png: {argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(png_bytes(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
