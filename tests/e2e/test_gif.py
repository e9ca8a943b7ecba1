"""GIF recordings end to end: frames captured from surfaces by a packed game
and written by endgif, compared byte for byte with the files of a small GIF
writer of this test's own (its LZW coder included), read back by a strict
reader (every image exactly its pixels, then the end code, then nothing, in
sub-blocks that end with the one holding the last pixel code) and decoded by
ImageMagick as an independent reader of the format: one frame, a wrapped
ring with unchanged pixels and a scale, one colour without looping, a full
256-colour palette, frames long enough to reset the LZW dictionary, frames
whose end codes would have spilled past a full sub-block, and the longest
frame time."""
import os
import shutil
import subprocess

from harness import EngineTest, INFO, main

# The engine's default palette.
DEFAULT = [0x000000, 0x4C006B, 0x1600FF, 0x0000E2, 0x002429, 0x002000, 0x2D0400, 0x830000, 0x8D0000, 0xEA0BFF,
           0x004BFF, 0x00B7FF, 0x00EB52, 0x2CAE00, 0xFF3A00, 0xFF0000, 0xFF009E, 0xEDC2FF, 0x07FFFF, 0x00FFFF,
           0x1FFF6B, 0xFFFF00, 0xFFAA01, 0xFF7690, 0xFF84FF, 0xCCFCFF, 0x84FFFF, 0x83FFFF, 0xCDFFA3, 0xFFFA80,
           0xFFD8A1, 0xFFCDFC, 0xFFDBFF, 0xFFFFFF]


def lzw(values, d):
    """The image data of one frame: minimum code size, sub-blocks, end. The
    last sub-block holds the byte with the last pixel code's final bit: when
    the bytes from the start of its 255-byte sub-block to the end do not fit
    in one, that sub-block ends before it."""
    m = max(d, 2)
    clear, end = 1 << m, (1 << m) + 1
    bits = []

    def put(code, width):
        bits.extend((code >> i) & 1 for i in range(width))

    table, nxt, width = {}, clear + 2, m + 1
    put(clear, m + 1)
    prefix = values[0]
    for v in values[1:]:
        if (prefix, v) in table:
            prefix = table[(prefix, v)]
            continue
        put(prefix, width)
        code = nxt
        table[(prefix, v)] = code
        if code >= 1 << width:
            width += 1
        if code == 4095:
            put(clear, width)
            table, nxt, width = {}, clear + 2, m + 1
        else:
            nxt = code + 1
        prefix = v
    put(prefix, width)
    last = (len(bits) - 1) // 8  # the byte with the last pixel code's final bit
    # A reader has then completed one more entry: when its next entry is
    # 2^width it reads the clear code one bit wider.
    if nxt == 1 << width:
        width += 1
    put(clear, width)
    put(end, m + 1)
    bits += [0] * (-len(bits) % 8)
    data = bytes(sum(bits[i + k] << k for k in range(8)) for i in range(0, len(bits), 8))
    start = last - last % 255
    cuts = list(range(0, start, 255)) + ([start, last] if len(data) - start > 255 else [start])
    out = bytes([m])
    for i, j in zip(cuts, cuts[1:] + [len(data)]):
        out += bytes([j - i]) + data[i:j]
    return out + b"\0"


def depth(n):
    d = 1
    if n >= 2:
        d = 2
        while d < 8 and n >= 1 << d:
            d += 1
    return d


def images(frames, w, h, scale, n):
    """What each image of the file holds: (x, y, width, height, transparent
    index or None, pixels), in file pixels."""
    size = 1 << depth(n)
    transparent = size - 1 if n < size else None
    if transparent is None:
        unused = set(range(256)) - {v for f in frames for v in f}
        transparent = max(unused) if unused else None
    out, prev = [], None
    for f in frames:
        x0, y0, x1, y1 = 0, 0, w - 1, h - 1
        if prev is not None:
            changed = [(i % w, i // w) for i in range(w * h) if f[i] != prev[i]]
            if changed:
                x0, x1 = min(p[0] for p in changed), max(p[0] for p in changed)
                y0, y1 = min(p[1] for p in changed), max(p[1] for p in changed)
            else:
                x0 = y0 = x1 = y1 = 0
        values = []
        for y in range(y0, y1 + 1):
            for _ in range(scale):
                for x in range(x0, x1 + 1):
                    v = f[y * w + x] % n
                    if transparent is not None and prev is not None and prev[y * w + x] % n == v:
                        v = transparent
                    values += [v] * scale
        out.append((x0 * scale, y0 * scale, (x1 - x0 + 1) * scale, (y1 - y0 + 1) * scale, transparent, values))
        prev = f
    return out


def gif_file(frames, w, h, scale, palette, delay):
    """A GIF89a file of frames (lists of w * h indices, oldest first)."""
    n, d = len(palette), depth(len(palette))
    le = lambda v: bytes([v & 255, (v >> 8) & 255])
    out = b"GIF89a" + le(scale * w) + le(scale * h) + bytes([0xF0 | (d - 1), 0, 0])
    for k in range(1 << d):
        c = palette[k] if k < n else (k << 16 | k)
        out += bytes([c >> 16 & 255, c >> 8 & 255, c & 255])
    if delay:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for x, y, iw, ih, transparent, values in images(frames, w, h, scale, n):
        flags = 0x05 if transparent is not None else 0x04
        out += b"\x21\xf9\x04" + bytes([flags]) + le(delay) + bytes([transparent or 0, 0])
        out += b"\x2c" + le(x) + le(y) + le(iw) + le(ih) + b"\0"
        out += lzw(values, d)
    return out + b"\x3b"


def unlzw(data, last_block, m, count):
    """The pixels of one image's LZW data, read strictly: codes of m + 1 bits
    after each clear code, one bit wider once the next table entry is
    2^width (up to 12); exactly count pixels, the end code, then zero bits;
    the last sub-block (from byte last_block of the data) holds the last bit
    of the last pixel code, since a reader that stops once it has the pixels
    would take the bytes of a further sub-block for blocks of the file."""
    clear, end = 1 << m, (1 << m) + 1
    bits, pos, out = int.from_bytes(data, "little"), 0, []
    width, table, last = m + 1, [[v] for v in range(clear)] + [None, None], None
    pixels_end = 0  # the bit after the last pixel code
    while True:
        if pos + width > len(data) * 8:
            raise AssertionError("the image data ends without its end code")
        code = bits >> pos & ((1 << width) - 1)
        pos += width
        if code == clear:
            width, table, last = m + 1, table[:clear + 2], None
            continue
        if code == end:
            break
        if code < len(table) and table[code] is not None:
            s = table[code]
        elif code == len(table) and last is not None:
            s = table[last] + table[last][:1]
        else:
            raise AssertionError("code %d is not in the table" % code)
        if last is not None and len(table) < 4096:
            table.append(table[last] + s[:1])
        out += s
        if len(out) > count:
            raise AssertionError("more than %d pixels" % count)
        last, pixels_end = code, pos
        if len(table) == 1 << width and width < 12:
            width += 1
    if len(out) != count or (pos + 7) // 8 != len(data) or bits >> pos:
        raise AssertionError("%d pixels of %d, then %d bits" % (len(out), count, len(data) * 8 - pos))
    if (pixels_end - 1) // 8 < last_block:
        raise AssertionError("a sub-block after the one holding the last pixel code")
    return out


def read_strictly(data):
    """The screen size and the images of a GIF89a file as images() gives
    them; anything a strict reader would refuse fails the test."""
    le = lambda p: data[p] | data[p + 1] << 8
    assert data[:6] == b"GIF89a"
    sw, sh, packed = le(6), le(8), data[10]
    p = 13 + (3 << (packed & 7) + 1 if packed & 0x80 else 0)
    out, transparent = [], None

    def blocks():
        """The sub-blocks' bytes and where the last one starts in them."""
        nonlocal p
        got, last = b"", 0
        while data[p]:
            last = len(got)
            got += data[p + 1:p + 1 + data[p]]
            p += 1 + data[p]
        p += 1
        return got, last
    while data[p] != 0x3B:
        if data[p:p + 3] == b"\x21\xf9\x04":
            assert data[p + 7] == 0
            transparent = data[p + 6] if data[p + 3] & 1 else None
            p += 8
        elif data[p] == 0x21:
            p += 2
            blocks()
        else:
            assert data[p] == 0x2C and data[p + 9] == 0  # no local table, not interlaced
            x, y, w, h = le(p + 1), le(p + 3), le(p + 5), le(p + 7)
            assert x + w <= sw and y + h <= sh
            m = data[p + 10]
            p += 11
            got, last = blocks()
            out.append((x, y, w, h, transparent, unlzw(got, last, m, w * h)))
            transparent = None
    assert p == len(data) - 1, "bytes after the trailer"
    return sw, sh, out


def noise_frames(seed, count, w, h, n):
    """count frames of w x h values below n from a fixed linear congruential
    sequence."""
    frames = []
    for _ in range(count):
        f = []
        for _ in range(w * h):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            f.append((seed >> 16) % n)
        frames.append(f)
    return frames


def data_string(w, pixels):
    return "%d:" % w + "".join("%02X" % v for v in pixels)


def script(palette, w, h, frames, ring, seconds, name, scale):
    """A game that draws each frame into a surface, captures it into a ring
    and writes the file."""
    lines = []
    if palette is not None:
        lines.append("palette({%s})" % ", ".join(str(c) for c in palette))
    lines.append("log('ring ' .. tostr(newgif(%d, %d, %d, %s)))" % (w, h, ring, seconds))
    for i, f in enumerate(frames):
        lines.append('newsrf("%s", "f%d")' % (data_string(w, f), i))
        lines.append('target("f%d") gifframe() target()' % i)
    lines.append("log('held ' .. giflen())")
    lines.append('endgif("%s", %d)' % (name, scale))
    lines.append("stop()")
    return "\n".join(lines) + "\n"


def decode(path, w, h):
    """Every frame as ImageMagick composes it: lists of 0xRRGGBB."""
    convert = shutil.which("convert")
    raw = subprocess.run([convert, path, "-coalesce", "rgb:-"], check=True, capture_output=True).stdout
    size = w * h * 3
    frames = []
    for i in range(0, len(raw), size):
        f = raw[i:i + size]
        frames.append([f[j] << 16 | f[j + 1] << 8 | f[j + 2] for j in range(0, size, 3)])
    return frames


def shown(frames, w, h, scale, palette):
    """What each frame shows at its scale."""
    n = len(palette)
    out = []
    for f in frames:
        out.append([palette[f[(y // scale) * w + x // scale] % n] for y in range(h * scale) for x in range(w * scale)])
    return out


class Files(EngineTest):
    def check(self, palette, w, h, frames, ring=240, seconds="0.03", scale=1, delay=3):
        used = palette or DEFAULT
        r = self.run_game({"main.lua": script(palette, w, h, frames, ring, seconds, "rec", scale)})
        self.assertEqual(r.status, 0, r.log)
        path = r.pref_file("rec.gif")
        self.assertIn(INFO + "Done writing gif file " + path + "!", r.loglines)
        held = frames[-ring:]
        self.assertIn(INFO + "held %d" % len(held), r.loglines)
        got = open(path, "rb").read()
        self.assertEqual(got, gif_file(held, w, h, scale, used, delay))
        self.assertEqual(read_strictly(got), (w * scale, h * scale, images(held, w, h, scale, len(used))))
        self.assertEqual(decode(path, w * scale, h * scale), shown(held, w, h, scale, used))
        return got

    def test_one_frame_of_two_pixels(self):
        got = self.check(None, 2, 1, [[1, 2]])
        # Worked out by hand: 34 colours give depth 6 and codes of 7 bits,
        # packed from the low bit: clear 64, 1 (written when (1, 2) is new),
        # 2, clear, end 65; one sub-block of 5 bytes.
        self.assertEqual(len(got), 251)
        self.assertEqual(got[10], 0xF5)
        self.assertEqual(got[-9:], bytes([0x06, 0x05, 0xC0, 0x80, 0x00, 0x18, 0x04, 0x00, 0x3B]))

    def test_a_wrapped_ring_with_unchanged_pixels_at_scale_two(self):
        frames = [
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11],
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11],
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11],
            [0, 1, 2, 3, 4, 35, 6, 7, 8, 9, 10, 11],   # 35 shows as 1: in the box, written transparent
            [0, 1, 2, 3, 4, 35, 6, 7, 8, 9, 10, 11],   # unchanged: one transparent pixel at (0, 0)
            [33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 11],
        ]
        self.check(None, 4, 3, frames, ring=3, scale=2)

    def test_one_colour_without_looping(self):
        # The first frame's last code leaves a reader's next entry at 8: the
        # clear code after it is read in 4 bits.
        got = self.check([0x123456], 3, 2, [[0, 0, 0, 0, 0, 0], [0, 5, 0, 0, 0, 0]], seconds="0.004", delay=0)
        self.assertEqual(got[10], 0xF0)
        self.assertNotIn(b"NETSCAPE2.0", got)

    def test_a_full_palette_keeps_colour_255(self):
        palette = [(i * 0x010203) & 0xFFFFFF for i in range(256)]
        got = self.check(palette, 4, 2, [[0, 255, 254, 1, 2, 3, 4, 5], [0, 255, 255, 1, 2, 3, 9, 5]])
        self.assertIn(b"\x21\xf9\x04\x05\x03\x00\xfd\x00", got)  # 253 is the highest value not drawn

    def test_long_frames_reset_the_dictionary(self):
        self.check(None, 96, 64, noise_frames(12345, 2, 96, 64, 34))

    def test_end_codes_in_the_last_pixel_code_s_sub_block(self):
        # 4 frames at 160 x 90 with 16 colours at scale 4. The first frame's
        # last pixel code ends in the 254th byte of a sub-block and the
        # clear and end codes end two bytes later: written as they came, the
        # last byte went into a sub-block of its own, and ImageMagick took
        # that sub-block's bytes for blocks of the file and dropped a frame.
        palette = [i * 0x0F0F0F for i in range(16)]
        self.check(palette, 160, 90, noise_frames(145, 4, 160, 90, 16), scale=4)

    def test_frame_times_past_the_longest_delay(self):
        # 700 s is 70000 hundredths: 655.35 s, not the 44.64 s of its low
        # 16 bits.
        self.check(None, 2, 1, [[1, 2]], seconds="700", delay=65535)

    def test_script_overloads(self):
        main_lua = """
newsrf("h4:12345678", "s")
target("s")
log("made " .. tostr(newgif(2, 2)))
gifframe(2)
log("held " .. giflen())
newsrf(4, 4, "d") target("d") cls(0)
gifstream(0, 0, 0, 4)
log("four " .. expsrf())
gifstream(0, 0, 0, 4, 4)
log("five " .. expsrf())
gifstream(0, 2, 1)
log("three " .. expsrf())
endgif("plain")
log("released " .. tostr(newgif(0, 0, 0)) .. " " .. giflen())
endgif("none")
stop()
"""
        r = self.run_game({"main.lua": main_lua})
        self.assertEqual(r.status, 0, r.log)
        self.assertSubsequence([
            INFO + "made true", INFO + "held 1", INFO + "four h4:0000000000000000",
            INFO + "five h4:3344334477887788",
            INFO + "three h4:3344333477787788",
            INFO + "palette bit depth: 6",
            INFO + "Done writing gif file " + r.pref_file("plain.gif") + "!",
            INFO + "released true 0",
            " !! No gif to end, no gif buffer was allocated.",
        ], r.loglines)
        got = open(r.pref_file("plain.gif"), "rb").read()
        self.assertEqual(got, gif_file([[3, 4, 7, 8]], 2, 2, 1, DEFAULT, 3))


if __name__ == "__main__":
    main()
