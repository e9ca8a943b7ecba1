#!/usr/bin/env python3
"""Prints the start-up splash's logo sheet as a one-digit surface data
string: six glyphs of 16 x 24 pixels side by side (the splash reads rows 0
to 16 of each). Each glyph is drawn below as its body ('#'); body pixels
whose right or lower neighbour is not body are the darker shade 2, the rest
shade 3, and every empty pixel touching the body (diagonals included) is
outline 1. Paste the output into src/pimlo/gfx/splash.cpp."""

GLYPHS = [
    # P
    ["#########..",
     "##########.",
     "###....####",
     "###.....###",
     "###.....###",
     "###....####",
     "##########.",
     "#########..",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........"],
    # I
    [".#########.",
     ".#########.",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     "....###....",
     ".#########.",
     ".#########."],
    # M
    ["###.....###",
     "####...####",
     "#####.#####",
     "###.###.###",
     "###..#..###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###"],
    # L
    ["###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "###........",
     "##########.",
     "##########."],
    # O
    ["..#######..",
     ".#########.",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     "###.....###",
     ".#########.",
     "..#######.."],
    # a four-pointed star
    [".....#.....",
     ".....#.....",
     "....###....",
     "....###....",
     "...#####...",
     "###########",
     ".#########.",
     "...#####...",
     "....###....",
     "....###....",
     ".....#.....",
     ".....#.....",
     "..........."],
]

W, H = 16, 24
LEFT, TOP = 3, 2  # where a glyph's body starts in its cell


def cell(rows):
    body = [[False] * W for _ in range(H)]
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            body[TOP + y][LEFT + x] = c == "#"
    out = [[0] * W for _ in range(H)]
    inside = lambda x, y: 0 <= x < W and 0 <= y < H and body[y][x]
    for y in range(H):
        for x in range(W):
            if body[y][x]:
                out[y][x] = 3 if inside(x + 1, y) and inside(x, y + 1) else 2
            elif any(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                out[y][x] = 1
    return out


def main():
    cells = [cell(g) for g in GLYPHS]
    digits = "".join(str(cells[x // W][y][x % W]) for y in range(H) for x in range(W * len(cells)))
    print("h%d:%s" % (W * len(cells), digits))


if __name__ == "__main__":
    main()
