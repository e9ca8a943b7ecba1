"""The game package end to end: the packer writes it, the engine reads it at
start-up, and every damaged package ends start-up with one box and status 1."""
import os
import subprocess
import tempfile
import zlib

from harness import EngineTest, INFO, OPTS, main, pack_folder
from test_audio import wav
import unittest

BOX = "Error while loading project"
HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# An independent reader of the package format, for checking what the packer
# writes without the engine: the generator's seeding constants and the
# scrambler mask are format constants.
A, B, C, D = 0x9E3779B9, 0x7F4A7C15, 0x85EBCA6B, 0xC2B2AE35
MASK = 0x5EC7A3B1
M = 0xFFFFFFFF


def unscramble(buf):
    buf = bytearray(buf)
    s = int.from_bytes(buf[-4:], "big") ^ MASK
    x, y, z, v, w = s, ((s >> 1) + A) & M, ((s >> 3) + B) & M, ((s >> 7) + C) & M, ((s >> 5) + D) & M

    def rnd():
        nonlocal x, y, z, w, v
        t = x ^ (x >> 7)
        x, y, z, w = y, z, w, v
        v = (v ^ ((v << 6) & M) ^ t ^ ((t << 13) & M)) & M
        return (v * ((2 * y + 1) & M)) & M

    for _ in range(rnd() & 15):
        rnd()
    for i in range(0, len(buf) - 4, 2):
        buf[i] ^= rnd() & 0xFF
    return bytes(buf)


def read_package(data):
    """(title, developer, main, [(name, content)]) of a package's bytes."""
    raw = unscramble(data)
    payload = zlib.decompress(raw[4:-4])
    assert len(payload) == int.from_bytes(raw[:4], "big")
    pos = 0

    def text():
        nonlocal pos
        n = int.from_bytes(payload[pos:pos + 2], "big")
        pos += 2 + n
        return payload[pos - n:pos]

    title, dev, main_name = text(), text(), text()
    files = []
    while pos < len(payload):
        name = text()
        n = int.from_bytes(payload[pos:pos + 4], "big")
        files.append((name, unscramble(payload[pos + 4:pos + 4 + n])[:-4]))
        pos += 4 + n
    return title, dev, main_name, files


def pack(args, cwd=None):
    if not OPTS.pack:
        raise unittest.SkipTest("the packer is not built")
    return subprocess.run([OPTS.pack, *args], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def make_folder(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)


class Packer(EngineTest):
    def test_defaults_and_layout(self):
        game = os.path.join(self._tmp, "mygame")
        make_folder(game, {"main.lua": "print(1)", "gfx/a.png": b"\x89PNG\0\xff", "empty.txt": ""})
        r = pack([game], cwd=self._tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"packed gfx/a.png (6 bytes)", r.stdout)
        with open(os.path.join(self._tmp, "data.pmk"), "rb") as f:
            title, dev, main_name, files = read_package(f.read())
        self.assertEqual((title, dev, main_name), (b"mygame", b"", b"main.lua"))
        self.assertEqual(sorted(files), [(b"empty.txt", b""), (b"gfx/a.png", b"\x89PNG\0\xff"),
                                         (b"main.lua", b"print(1)")])

        out = os.path.join(self._tmp, "b.pmk")
        r = pack([game, "-o", out, "--title", "T", "--developer", "D", "--main", "",
                  "--entry", "main.lua", "", "--entry", "main.lua", os.path.join(game, "gfx/a.png")])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            title, dev, main_name, files = read_package(f.read())
        self.assertEqual((title, dev, main_name), (b"T", b"D", b""))
        self.assertEqual([f for f in files if f[0] == b"main.lua"],
                         [(b"main.lua", b"print(1)"), (b"main.lua", b""), (b"main.lua", b"\x89PNG\0\xff")])

    def test_failures_are_clear(self):
        game = os.path.join(self._tmp, "game")
        make_folder(game, {"main.lua": "print(1)"})
        for args, message in [
            ([os.path.join(self._tmp, "nowhere")], b"is not a folder"),
            ([game, "--title", "x" * 70000], b"longer than 65535 bytes"),
            ([game, "-o", os.path.join(self._tmp, "no", "dir", "data.pmk")], b"cannot write"),
            ([game, "--bogus"], b"unknown option"),
        ]:
            r = pack(args)
            self.assertNotEqual(r.returncode, 0, args[:2])
            self.assertIn(b"pimlo-pack: ", r.stderr)
            self.assertIn(message, r.stderr)

    def test_the_main_script_must_be_packed(self):
        # The engine would stop at "Could not find ...": it runs the main
        # script from the package (the name, or the name with ".lua"), and an
        # empty entry is no file there.
        game = os.path.join(self._tmp, "game")
        make_folder(game, {"lib/main.lua": "x", "title.lua": "print(1)", "empty.lua": ""})
        out = os.path.join(self._tmp, "x.pmk")
        for args, refusal in [
            ([], "no 'main.lua' in '%s': the main script must be packed; name another with --main"),
            (["--main", "intro.lua"], "no 'intro.lua' in '%s': the main script must be packed; name another with --main"),
            (["--main", "empty.lua"], "'empty.lua' in '%s' is empty: the main script must not be; name another with --main"),
            (["--main", "title"], None),
        ]:
            with self.subTest(args=args):
                with open(out, "wb") as f:
                    f.write(b"earlier")
                r = pack([game, "-o", out, "--title", "t", *args])
                with open(out, "rb") as f:
                    written = f.read()
                if refusal:
                    self.assertEqual((r.returncode, r.stderr), (1, ("pimlo-pack: " + refusal % game + "\n").encode()))
                    self.assertEqual(written, b"earlier")
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(read_package(written)[2], b"title")


class StartUp(EngineTest):
    def test_round_trip_log_lines(self):
        r = self.run_game(files={"main.lua": "x", "gfx/a.txt": "hello"}, title="Round", developer="Trip", main="")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(r.pref, os.path.join(r.root, "share", "Trip", "Round") + "/")
        self.assertEqual(r.loglines[:4], [INFO + "Starting log.", INFO + "Writing to " + r.pref + "log.txt",
                                          INFO + "Successfully loaded data.pmk.", INFO + "Round :: by Trip"])
        found = INFO + "Found 2 files: "
        self.assertTrue(r.loglines[4].startswith(found), r.loglines[4])
        self.assertEqual(sorted(r.loglines[4][len(found):].split(", ")), ["gfx/a.txt", "main.lua"])
        self.assertIn(INFO + "Running from: " + os.path.realpath(r.root) + "/", r.loglines)
        self.assertNotIn(BOX, [b[0] for b in r.boxes])

    def test_started_through_path_or_without_a_name(self):
        for argv0 in ("pimlo", ""):
            # Started from another folder, so the name alone says nothing.
            r = self.run_game(files={"a.txt": "a"}, main="", argv0=argv0, cwd="/",
                              env={"PATH": "%s:%s" % ("/nonexistent", os.environ.get("PATH", ""))})
            self.assertEqual(r.status, 0, r.stdout)
            self.assertIn(INFO + "Running from: " + os.path.realpath(r.root) + "/", r.loglines)
            self.assertIn(INFO + "Successfully loaded data.pmk.", r.loglines)

    def test_no_preference_folder(self):
        # The platform cannot make the folder: the game's files live beside
        # the executable instead.
        r = self.run_game(files={"a.txt": "a"}, main="", env={"XDG_DATA_HOME": "/dev/null/x"})
        self.assertEqual(r.status, 0, r.stdout)
        root = os.path.realpath(r.root) + "/"
        self.assertTrue(any(l.startswith(" !! Could not get the preference folder (") and l.endswith("; using " + root)
                            for l in r.lines), r.lines[:3])
        self.assertIn(INFO + "Writing to " + root + "log.txt", r.lines)
        self.assertTrue(os.path.exists(os.path.join(r.root, "log.txt")))

    def test_damaged_packages(self):
        good = os.path.join(self._tmp, "good.pmk")
        game = os.path.join(self._tmp, "game")
        make_folder(game, {"main.lua": "x"})
        pack_folder(game, good)
        with open(good, "rb") as f:
            good_bytes = f.read()
        bad_stream = bytearray(good_bytes)
        bad_stream[4] ^= 1  # the zlib header no longer checks

        def odd(*args):
            out = os.path.join(self._tmp, "odd.pmk")
            r = pack([*args, "-o", out])
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                return f.read()

        raw = os.path.join(self._tmp, "raw.bin")
        with open(raw, "wb") as f:
            f.write(b"\x00\x01T\x00\x01D\x00\x00" + b"\x00\x01n\x00\x00\x00\x09abc")
        damaged = "The project data in 'data.pmk' is damaged: "
        cases = [
            ("missing", None, "Could not read 'data.pmk': No such file or directory."),
            ("3 bytes", b"abc", "'data.pmk' is too short to be a game package."),
            ("bad stream", bytes(bad_stream), "Failed to uncompress export data with error code -3"),
            ("entry past the end", odd("--raw", raw), damaged + "the entry 'n' runs past the end."),
            ("false length", odd(game, "--length", "0x7fffffff"),
             "Failed to uncompress export data with error code -3"),
            ("length too small", odd(game, "--length", "4"),
             "Failed to uncompress export data with error code -5"),
        ]
        for what, package, body in cases:
            with self.subTest(what):
                r = self.run_game(package=package)
                self.assertEqual(r.status, 1)
                self.assertEqual(r.boxes, [(BOX, body)])
                self.assertIsNone(r.logpath)
                self.assertEqual(r.lines[-1], INFO + "Ending Log.")


def asset(*path):
    with open(os.path.join(HERE, "..", "data", *path), "rb") as f:
        return f.read()


SHADER = """#version 150 core
in vec2 texCoord;
out vec4 outColor;
uniform usampler2D screenData;
uniform vec3 palette[256];
void main() { outColor = vec4(palette[texture(screenData, texCoord).r], 1.0); }
"""
FALLBACK = " !! Error while creating window with OpenGL shader, resorting to SDL rendering instead."


class PackedNames(EngineTest):
    """A game finds its packed files by the names it writes, as it finds them
    in its folder: the package is asked by the exact name, then with the
    extension that the disk lookup adds. Each case runs packed and again from
    its folder (only main.lua packed, the files beside the executable), and
    both runs must log the same lines. A name without its extension that the
    script API reads as a data string or as shader source stays one."""

    def test_names_with_and_without_the_extension(self):
        files = {"s.wav": wav([(100, -100)] * 441), "m.wav": wav([(7, 7)] * 882),
                 "i.png": asset("gfx", "many.png"), "f.png": asset("text", "strip.png"), "fx.shader": SHADER}
        if os.path.exists(DEJAVU):
            with open(DEJAVU, "rb") as f:
                files["v.ttf"] = f.read()
        win = 'log("R " .. tostr(newwin("w", 4, 2, 1, "fixed", "intscale", "%s")))'
        cases = [
            # (what, the script's line, lines logged in this order, a line never logged)
            ("sound", 'log("R " .. newsfx("s.wav", "a") .. " " .. sfxlen("a"))', ["Loading s.wav", "R a 0.01"], None),
            ("sound", 'log("R " .. newsfx("s", "a") .. " " .. sfxlen("a"))',
             ["Loading s", "Loading s.wav", "R a 0.01"], None),
            ("music", 'log("R " .. newmus("m.wav", "b") .. " " .. muslen("b"))', ["Loading m.wav", "R b 0.02"], None),
            ("music", 'log("R " .. newmus("m", "b") .. " " .. muslen("b"))',
             ["Loading m", "Loading m.wav", "R b 0.02"], None),
            ("image", 'newsrf("i.png", "p") log("R " .. srfsize("p"))', ["Loading i.png", "R 20"], None),
            ("image", 'newsrf("i", "p")', ["ERR Couldn't make surface 'p': data string is misformatted."],
             "Loading i.png"),
            ("font", 'log("R " .. newfnt("f.png", "AB", "f"))', ["Loading f.png", "R f"], None),
            ("font", 'newfnt("f", "AB", "f")', ["ERR data format is wrong."], "Loading f.png"),
            ("face", 'log("R " .. newfnt("v.ttf", 8, "v"))', ["Loading v.ttf", "R v"], None),
            ("face", 'newfnt("v", 8, "v")', ["ERR data format is wrong."], "Loading v.ttf"),
            ("shader", win % "fx.shader", ["Loading fx.shader", "R true"], FALLBACK),
            ("shader", win % "fx", [FALLBACK, "R true"], "Loading fx.shader"),
            # Neither name packed nor on disk: the disk lookup's one report.
            ("nothing", 'newsfx("nosuch")', ["Loading nosuch", "Loading nosuch.wav", "ERR Could not find 'nosuch.wav'."],
             None),
        ]
        for what, line, want, never in cases:
            if what == "face" and "v.ttf" not in files:
                continue
            want = [w if w.startswith((" !! ", "ERR ")) else INFO + w for w in want]
            window = what == "shader"
            main_lua = line + "\nstop()\n"
            for how in ("packed", "folder"):
                if how == "packed":
                    r = self.run_game(dict(files, **{"main.lua": main_lua}), window=window)
                else:
                    r = self.run_game({"main.lua": main_lua}, window=window, before=lambda root: make_folder(root, files))
                self.assertEqual(r.status, 0, r.log)
                self.assertSubsequence(want, r.loglines, "%s, %s: %s" % (what, how, line))
                self.assertNotIn(never, r.loglines, "%s, %s: %s" % (what, how, line))

        # The exact name comes first: a file packed under the bare name is
        # taken before the one with the extension.
        r = self.run_game({"main.lua": 'log("R " .. sfxlen(newsfx("e")))\nstop()', "e": wav([(1, 1)] * 441),
                           "e.wav": wav([(1, 1)] * 882)})
        self.assertEqual(r.status, 0, r.log)
        self.assertSubsequence([INFO + "Loading e", INFO + "Loaded sfx '0' from file 'e'", INFO + "R 0.01"],
                               r.loglines)
        self.assertNotIn(INFO + "Loading e.wav", r.loglines)
        # Found with the extension, a sound names the packed file it came from.
        r = self.run_game({"main.lua": 'newmus("e")\nstop()', "e.wav": wav([(1, 1)] * 441)})
        self.assertEqual(r.status, 0, r.log)
        self.assertIn(INFO + "Loaded music '0' from file 'e.wav'", r.loglines)


if __name__ == "__main__":
    main()
