"""Writes the PNG fixtures of the graphics tests with nothing but zlib, so the
expected pictures never come from the engine's own encoder. Run once:
    python3 make_data.py
"""
import struct
import zlib


def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, colortype, rows, plte=None):
    """rows: list of bytes objects (unfiltered scanlines)."""
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colortype, 0, 0, 0))
    if plte is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    raw = b"".join(b"\x00" + r for r in rows)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def rgba(pixels, w):
    return [b"".join(bytes(p) for p in pixels[i:i + w]) for i in range(0, len(pixels), w)]


# Palette source: distinct colours in row order, alpha ignored, a repeat skipped.
# Expected palette: FF0000 00FF00 0000FF 010203.
pal_rows = [(255, 0, 0, 255), (0, 255, 0, 128), (255, 0, 0, 255),
            (0, 0, 255, 0), (1, 2, 3, 255), (0, 255, 0, 255)]
open("pal_rows.png", "wb").write(png(3, 2, 6, rgba(pal_rows, 3)))

# Nearest colour against the palette {000000, 141414}: (10,10,10) is as far
# from both and takes the first; (11,11,11) takes the second.
tie = [(10, 10, 10), (11, 11, 11), (20, 20, 20), (0, 0, 0)]
open("tie.png", "wb").write(png(4, 1, 2, rgba(tie, 4)))

# 300 distinct colours: a palette keeps the first 256 in row order.
many = [(i % 256, i // 256, 7) for i in range(300)]
open("many.png", "wb").write(png(20, 15, 2, rgba(many, 20)))


# Screenshot reference: the 4 x 3 screen below, palette of 3 colours
# (000000, FF0000, 00FF00), display map 1 -> 2, shot at 10 x 7 in "intscale":
# k = 2, picture 8 x 6, margins 1 left and right, 0 top, 1 bottom; every
# index goes through the map and is taken modulo the palette length.
screen = [[0, 1, 2, 3],
          [4, 5, 1, 0],
          [2, 2, 0, 1]]
disp = list(range(256))
disp[1] = 2
W, H, sw, sh = 10, 7, 4, 3
k = min(W // sw, H // sh)
iw, ih = sw * k, sh * k
ox, oy = (W - iw) >> 1, (H - ih) >> 1
rows = []
for y in range(H):
    r = []
    for x in range(W):
        sx = ((x - ox) * sw) // iw  # Python's // floors
        sy = ((y - oy) * sh) // ih
        if 0 <= sx < sw and 0 <= sy < sh:
            r.append(disp[screen[sy][sx]] % 3)
        else:
            r.append(0)
    rows.append(bytes(r))
open("shot_intscale.png", "wb").write(png(W, H, 3, rows, [(0, 0, 0), (255, 0, 0), (0, 255, 0)]))
