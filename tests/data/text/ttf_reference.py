"""Reads FreeType's own rendering of a face, through ctypes and nothing of the
engine, and prints what the engine's TrueType loader must make of it: the
font metrics and the glyph boxes and pixel rows of a few characters. Each
glyph is loaded with the default load flags and rendered in 1-bit monochrome
mode; a font keeps every character of the face's character map. Run once per
face and size; the output goes into tests/unit/text_test.cpp:
    python3 ttf_reference.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 A g
"""
import ctypes
import sys

ft = ctypes.CDLL("libfreetype.so.6")
c_long, c_ulong, c_int, c_uint = ctypes.c_long, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
vp = ctypes.c_void_p


class Bitmap(ctypes.Structure):
    _fields_ = [("rows", c_uint), ("width", c_uint), ("pitch", c_int), ("buffer", ctypes.POINTER(ctypes.c_ubyte)),
                ("num_grays", ctypes.c_ushort), ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte),
                ("palette", vp)]


class GlyphSlot(ctypes.Structure):
    _fields_ = [("library", vp), ("face", vp), ("next", vp), ("glyph_index", c_uint), ("generic", vp * 2),
                ("metrics", c_long * 8), ("linearHoriAdvance", c_long), ("linearVertAdvance", c_long),
                ("advance", c_long * 2), ("format", c_uint), ("bitmap", Bitmap), ("bitmap_left", c_int),
                ("bitmap_top", c_int)]


class Face(ctypes.Structure):
    _fields_ = [("num_faces", c_long), ("face_index", c_long), ("face_flags", c_long), ("style_flags", c_long),
                ("num_glyphs", c_long), ("family_name", vp), ("style_name", vp), ("num_fixed_sizes", c_int),
                ("available_sizes", vp), ("num_charmaps", c_int), ("charmaps", vp), ("generic", vp * 2),
                ("bbox", c_long * 4), ("units_per_EM", ctypes.c_ushort), ("ascender", ctypes.c_short),
                ("descender", ctypes.c_short), ("height", ctypes.c_short), ("max_advance_width", ctypes.c_short),
                ("max_advance_height", ctypes.c_short), ("underline_position", ctypes.c_short),
                ("underline_thickness", ctypes.c_short), ("glyph", ctypes.POINTER(GlyphSlot))]


ft.FT_Get_First_Char.restype = c_ulong
ft.FT_Get_Next_Char.restype = c_ulong
ft.FT_Get_Next_Char.argtypes = [ctypes.POINTER(Face), c_ulong, ctypes.POINTER(c_uint)]
BITMAP_FORMAT = 0x62697473  # 'bits'
MONO = 2


def s8(v):
    return (v + 128) % 256 - 128


def main(path, size, chars):
    lib = vp()
    assert ft.FT_Init_FreeType(ctypes.byref(lib)) == 0
    face = ctypes.POINTER(Face)()
    assert ft.FT_New_Face(lib, path.encode(), c_long(0), ctypes.byref(face)) == 0
    assert ft.FT_Set_Pixel_Sizes(face, c_uint(0), c_uint(size)) == 0
    count = total = widest = top = bottom = space = 0
    shown = {}
    index = c_uint(0)
    code = ft.FT_Get_First_Char(face, ctypes.byref(index))
    while index.value != 0:
        assert ft.FT_Load_Glyph(face, index, c_int(0)) == 0
        slot = face.contents.glyph
        if slot.contents.format != BITMAP_FORMAT:
            assert ft.FT_Render_Glyph(slot, c_int(MONO)) == 0
        g = slot.contents
        bm = g.bitmap
        assert bm.pixel_mode == 1  # FT_PIXEL_MODE_MONO
        w, h = bm.width % 256, bm.rows % 256
        xoff, yoff, adv = s8(g.bitmap_left), s8(-g.bitmap_top), s8(g.advance[0] >> 6)
        rows = []
        for r in range(h):
            rows.append("".join("#" if bm.buffer[r * bm.pitch + c // 8] >> (7 - c % 8) & 1 else "." for c in range(w)))
        count += 1
        total += (w * h + 7) // 8
        widest, top, bottom = max(widest, adv), min(top, yoff), max(bottom, yoff + h)
        if code == 32:
            space = adv % 256
        if chr(code) in chars:
            shown[chr(code)] = (w, h, xoff, yoff, adv, rows)
        code = ft.FT_Get_Next_Char(face, code, ctypes.byref(index))
    print("size %d: glyphs %d, bytes %d, space %d, widest %d, top %d, bottom %d" %
          (size, count, total, space, widest, top, bottom))
    for c in chars:
        w, h, xoff, yoff, adv, rows = shown[c]
        print("  '%s': w %d h %d xoff %d yoff %d adv %d" % (c, w, h, xoff, yoff, adv))
        for r in rows:
            print('    "%s",' % r)
    ft.FT_Done_Face(face)
    ft.FT_Done_FreeType(lib)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3:])
