"""The manual's examples run: every example of docs/man.dat is packed as a
game of its own, beside the files the manual says its examples find
(blip.wav, sheet.png, font.ttf and the export info file main_export_info),
and run headless for three frames. Any error report, a stop before the
third frame or a failed exit fails the test, naming the example."""
import os
import shutil
import struct
import zlib

from harness import EngineTest, ERR, main

HERE = os.path.dirname(os.path.abspath(__file__))
MAN_DAT = os.path.join(HERE, "..", "..", "docs", "man.dat")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Appended to every example: three frames, then a quit request, so that a
# game that would run for ever ends and the test sees it got that far.
EPILOGUE = """
-- added by the examples test: three frames, then quit
local __frames, __update = 0, _update
function _update()
  if __update then __update() end
  __frames = __frames + 1
  if __frames == 3 then log("example finished") quit() end
end
"""
DONE = "  . example finished"

EXPORT_INFO = """> title: Examples
> dev: pimlo
> package: mygame
include : lua : main.lua
include : wav : blip.wav
include : png : sheet.png
"""


def read_examples(text):
    """[(category, function, code)] in file order, read by the manual's own
    line grammar: a detail line "Example:" opens an example, the detail
    lines after it that begin with two blanks are its code."""
    examples, category, function, code = [], None, None, None
    for raw in text.split("\n"):
        line = raw.lstrip(" ")
        if not line:
            continue
        marker, content = line[0], line[1:]
        if code is not None and not (marker == "-" and content.startswith("  ")):
            examples.append((category, function, "\n".join(code) + "\n"))
            code = None
        if marker == "#":
            category, function = content, None
        elif marker == ">":
            function = content.split(" ")[0]
        elif marker == "-" and content == "Example:":
            code = []
        elif marker == "-" and code is not None:
            code.append(content[2:])
    if code is not None:
        examples.append((category, function, "\n".join(code) + "\n"))
    return examples


def categories_with_functions(text):
    cats, category = [], None
    for raw in text.split("\n"):
        line = raw.lstrip(" ")
        if line.startswith("#"):
            category = line[1:]
        elif line.startswith(">") and category not in cats:
            cats.append(category)
    return cats


def wav():
    """0.2 s of a falling 16-bit mono square tone at 22050 Hz."""
    rate, frames = 22050, []
    for i in range(rate // 5):
        period = 40 + i // 100
        frames.append(6000 if (i // (period // 2)) % 2 else -6000)
    data = struct.pack("<%dh" % len(frames), *frames)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def png(w, h, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y) = (r, g, b, a)."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def assets():
    files = {"blip.wav": wav(),
             "sheet.png": png(16, 8, lambda x, y: (255, 0, 77, 255) if (x + y) % 3 else (0, 0, 0, 255))}
    if os.path.exists(DEJAVU):
        with open(DEJAVU, "rb") as f:
            files["font.ttf"] = f.read()
    return files


class ManualExamples(EngineTest):
    def test_every_family_has_an_example_that_runs(self):
        with open(MAN_DAT, encoding="utf-8") as f:
            text = f.read()
        examples = read_examples(text)
        shown = {category for category, _, _ in examples}
        for category in categories_with_functions(text):
            self.assertIn(category, shown, "the category '%s' of docs/man.dat has no example" % category)

        files = assets()
        for category, function, code in examples:
            name = "the example of %s (%s)" % (function, category)
            with self.subTest(example=name):
                if "font.ttf" in code and "font.ttf" not in files:
                    self.skipTest("fonts-dejavu-core is not installed")
                game = dict(files, **{"main.lua": code + EPILOGUE})

                def project(root, game=game):
                    # The project beside the executable, as export reads it.
                    for file_name, data in game.items():
                        with open(os.path.join(root, file_name), "wb") as out:
                            out.write(data.encode() if isinstance(data, str) else data)
                    with open(os.path.join(root, "main_export_info"), "w") as out:
                        out.write(EXPORT_INFO)

                run = self.run_game(game, title="examples", before=project, window="newwin" in code)
                report = "%s:\n%s\nlog:\n%s\n%s" % (name, code, run.log, run.stderr[-2000:])
                self.assertEqual([l for l in run.loglines if l.startswith(ERR)], [], report)
                self.assertEqual(run.boxes, [], report)
                self.assertIn(DONE, run.loglines, report)
                self.assertEqual(run.status, 0, report)


if __name__ == "__main__":
    main()
