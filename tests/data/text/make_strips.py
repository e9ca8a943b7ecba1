"""Writes the PNG glyph strips of the font tests with nothing but zlib, so the
pictures never come from the engine's own code. Run once:
    python3 make_strips.py
"""
import struct
import zlib


def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_rgba(rows):
    h, w = len(rows), len(rows[0])
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in r) for r in rows)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


# White background taken from the top-left pixel; '#' is black ink and 't' is
# white made transparent, which differs from the background and so is ink.
# Runs: A (1-2), B (4-6, ink in the bottom row), C (8, the transparent pixel),
# D (10-11) and a last run (13) open at the right edge, which makes no glyph.
STRIP = [
    ".##.#.#.t.#..#",
    ".#...#....##.#",
    "....#.#.......",
    ".....#.....#..",
]
PIXEL = {".": (255, 255, 255, 255), "#": (0, 0, 0, 255), "t": (255, 255, 255, 0)}
open("strip.png", "wb").write(png_rgba([[PIXEL[c] for c in r] for r in STRIP]))
open("broken.png", "wb").write(b"\x89PNG\r\n\x1a\n" + b"not a png at all")
