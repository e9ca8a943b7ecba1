"""Draws the developer console's logo and prints it as the hex text that
src/pimlo/tool/console.cpp holds as `__logo`: 192 x 19 palette indices, one byte a
pixel, row after row, 0 for the background and 1 for the picture. Run after
changing the picture:
    python3 tools/console_logo.py            # the hex text
    python3 tools/console_logo.py --show     # the picture as text

The console writes the logo two pixels into its screen, so each row's last
two pixels land at the start of the next screen row: they stay empty.
"""
import sys

W, H = 192, 19

# Capitals of the name, 5 x 7, drawn three times as wide and twice as tall.
LETTERS = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
}
# Rows of the big letters left empty: the letters fade into stripes.
CUT = {7, 10, 12}

# The tagline's letters, 5 rows tall.
SMALL = {
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "G": [".##", "#..", "#.#", "#.#", ".##"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    " ": ["...", "...", "...", "...", "..."],
}


def draw():
    img = [[0] * W for _ in range(H)]

    def put(x, y):
        if 0 <= x < W - 2 and 0 <= y < H:
            img[y][x] = 1

    # The emblem: the engine's mark grown large, a ring of diamonds.
    cx, cy = 10, 9
    for y in range(H):
        for x in range(21):
            d = abs(x - cx) + abs(y - cy)
            if d <= 8 and (d >= 5 or d <= 1):
                put(x, y)

    # The name, from x = 26, rows 2 to 15.
    x0, y0 = 26, 2
    for letter in "PIMLO":
        art = LETTERS[letter]
        for r in range(14):
            if r in CUT:
                continue
            for c in range(15):
                if art[r // 2][c // 3] == "#":
                    put(x0 + c, y0 + r)
        x0 += 19

    # The tagline under a row of small diamonds, from x = 126.
    tx = 126
    for ch in "2D GAME ENGINE":
        art = SMALL[ch]
        for r in range(5):
            for c in range(len(art[r])):
                if art[r][c] == "#":
                    put(tx + c, 10 + r)
        tx += len(art[0]) + 1
    for i, x in enumerate(range(127, 182, 6)):
        size = 1 if i % 2 else 0
        for dy in range(-size, size + 1):
            for dx in range(-size + abs(dy), size - abs(dy) + 1):
                put(x + dx, 5 + dy)

    # A rule under everything, dotted towards its ends.
    for x in range(24, 184):
        if 44 <= x <= 164 or x % 2 == 0:
            put(x, 18)
    return img


def main():
    img = draw()
    assert len(img) == H and all(len(r) == W for r in img)
    assert all(r[-1] == 0 and r[-2] == 0 for r in img)
    if "--show" in sys.argv:
        for r in img:
            print("".join("#" if v else "." for v in r))
        return
    text = "".join("%02X" % v for r in img for v in r)
    assert len(text) == 7296
    print(text)


if __name__ == "__main__":
    main()
