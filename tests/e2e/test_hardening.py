"""What no script or package may do to the engine: run bytecode, lose the
previous save on a full disk (or litter its folder when killed), put the log
and saves outside the game's own folder, overflow the native stack, read or
copy without end, decode an image no surface can hold, or run _shutdown
twice."""
import glob
import os
import resource
import shutil
import signal
import struct
import subprocess
import zlib

from harness import EngineTest, INFO, WARN, ERR, OPTS, main, pack_folder, pack_header

BOX = "Error while loading project"
DAMAGED = "The project data in 'data.pmk' is damaged: "


def errs(r):
    return [l for l in r.loglines if l.startswith(ERR)]


def png(width, height):
    """A PNG whose header declares width x height RGB pixels, with a token
    image stream far too short for them."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" * 16)) + chunk(b"IEND", b""))


class Bytecode(EngineTest):
    def test_scripts_load_from_source_only(self):
        dump = '("").dump(function() log("bytecode ran") end)'
        cases = [
            ("require", 'file("m.lua", %s)\nrequire("m.lua")\nlog("after")' % dump,
             "ERR require failed: 'm.lua' is precompiled bytecode: only script source can be loaded."),
            ("execute", 'execute(%s)\nlog("after")' % dump,
             "ERR The script text is precompiled bytecode: only script source can be loaded."),
        ]
        for what, code, line in cases:
            with self.subTest(what):
                r = self.run_game({"main.lua": code})
                self.assertEqual(r.status, 0)
                self.assertEqual(len(errs(r)), 1, r.log)
                self.assertEqual(errs(r)[0], line)
                self.assertNotIn(INFO + "bytecode ran", r.loglines)
                self.assertNotIn(INFO + "after", r.loglines)
                if what == "require":
                    with open(r.pref_file("m.lua"), "rb") as f:
                        dumped = bytearray(f.read())
        # The main script of a package: a dump with one byte changed. It is
        # reported and not run; the engine then quits.
        self.assertEqual(dumped[0], 0x1B)
        dumped[len(dumped) // 2] ^= 0x5A
        r = self.run_game({"main.lua": bytes(dumped)}, until="ERR ")
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), ["ERR 'main.lua' is precompiled bytecode: only script source can be loaded."])
        self.assertEqual(len(r.boxes), 1)


class Saves(EngineTest):
    LIMIT = 256 * 1024

    def test_a_failed_save_keeps_the_previous_one(self):
        def small_files():
            # A full disk, as the game sees it: writes past the limit fail.
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, self.LIMIT))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        r = self.run_game({"main.lua": """
encfile("save", "first save")
file("plain", "first plain")
-- Random bytes as hex text: too large for the disk even once compressed.
newchk(300000, "noise")
for i = 0, 299999 do poke(i, irnd(255)) end
local big = read(0, 300000)
encfile("save", big)
file("plain", big)
log("enc " .. tostr(encfile("save")))
log("plain " .. tostr(file("plain")))
stop()
"""}, preexec=small_files)
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), [])
        self.assertIn(WARN + "Could not write file 'save': File too large.", r.loglines)
        self.assertIn(WARN + "Could not write file 'plain': File too large.", r.loglines)
        self.assertIn(INFO + "enc first save", r.loglines)
        self.assertIn(INFO + "plain first plain", r.loglines)
        self.assertEqual(sorted(os.listdir(r.pref)), ["log.txt", "plain", "save"])


    def test_first_use_copy_is_whole_or_absent(self):
        # A file beside the executable larger than the limit: its copy into
        # the preference folder fails, so the original is read, whole.
        big = bytes(range(256)) * 1200

        def beside(root):
            with open(os.path.join(root, "big.bin"), "wb") as f:
                f.write(big)

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, self.LIMIT))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        r = self.run_game({"main.lua": 'log("size " .. #file("big.bin"))\nlog("again " .. #file("big.bin"))\nstop()'},
                          before=beside, preexec=small_files)
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), [])
        self.assertSubsequence([
            WARN + "Could not copy 'big.bin' into the preference folder: File too large; reading it from '%s'." %
            os.path.join(r.root, "big.bin"), INFO + "size %d" % len(big), INFO + "again %d" % len(big)], r.loglines)
        self.assertFalse(os.path.exists(r.pref_file("big.bin")))

    def test_a_save_killed_before_its_rename_leaves_no_litter(self):
        # Killed between writing the new save and renaming it over the old:
        # the temporary file stays, until the next save into that folder
        # removes it. Another process's temporaries (a living pid) and names
        # that are not exactly the writer's stay.
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        big = "0123456789abcdef" * 8192
        r = self.run_game({"main.lua": 'file("save.txt", "%s")\nlog("after")\nstop()' % big},
                          wrap=("strace", "-f", "-o", os.devnull, "-e", "trace=rename",
                                "-e", "inject=rename:signal=KILL:when=1"))
        self.assertEqual(r.status, -9)
        self.assertNotIn(INFO + "after", r.loglines)
        left = [n for n in os.listdir(r.pref) if n.endswith(".tmp")]
        self.assertEqual(len(left), 1, os.listdir(r.pref))
        self.assertEqual(os.path.getsize(os.path.join(r.pref, left[0])), len(big))
        dead = left[0].split("_")[1]
        alive = [".pimlo_%d_1.tmp" % os.getpid(), ".pimlo_%s_1.tmp.bak" % dead, ".pimlo_0%s_1.tmp" % dead,
                 ".pimlo_%s_01.tmp" % dead, "pimlo_%s_1.tmp" % dead]
        before = r.pref

        def copy(root):
            pref = os.path.join(root, "share", "pimlo", "test")
            shutil.copytree(before, pref)
            for name in alive:
                with open(os.path.join(pref, name), "w") as f:
                    f.write("theirs")

        r = self.run_game({"main.lua": 'file("save.txt", "second")\nlog("read " .. file("save.txt"))\nstop()'},
                          before=copy)
        self.assertEqual(r.status, 0)
        self.assertIn(INFO + "read second", r.loglines)
        self.assertEqual(sorted(os.listdir(r.pref)), sorted(alive + ["log.txt", "save.txt"]))

    def test_a_failed_export_keeps_the_previous_one(self):
        # The first export fits; the second packs files too large together
        # for the limit, so its data.pmk cannot be written and the first stays.
        def project(root):
            with open(os.path.join(root, "main.lua"), "w") as f:
                f.write("stop()\n")
            with open(os.path.join(root, "main_export_info"), "w") as f:
                f.write("> package: game\ninclude : lua : main.lua\n" +
                        "".join("include : fil : big%d.txt\n" % i for i in range(3)))

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, self.LIMIT))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        r = self.run_game({"main.lua": """
export("linux")
log("first " .. #file("game_exports/game_linux/data.pmk"))
-- Random bytes as hex text: each file fits the limit, the three packed do not.
newchk(100000, "noise")
for k = 0, 2 do
  for i = 0, 99999 do poke(i, irnd(255)) end
  file("big" .. k .. ".txt", read(0, 100000))
end
export("linux")
log("second " .. #file("game_exports/game_linux/data.pmk"))
stop()
"""}, before=project, preexec=small_files)
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), [])
        first = [l for l in r.loglines if l.startswith(INFO + "first ")][0]
        self.assertIn(INFO + "second " + first[len(INFO + "first "):], r.loglines)
        self.assertEqual(r.loglines.count(INFO + "Done exporting!"), 1)
        i = r.loglines.index(INFO + "Exporting linux", r.loglines.index(first))
        tail = r.loglines[i:r.loglines.index(INFO + "second " + first[len(INFO + "first "):])]
        self.assertIn(WARN + "linux export failed; its previous export is kept.", tail)
        self.assertTrue(any(l.startswith(WARN + "Could not write '") and l.endswith("': File too large.")
                            for l in tail), tail)
        self.assertEqual([l for l in tail if l.startswith((WARN, INFO + "Done"))][-1], WARN + "Export failed: the lines above say what stands of the "
                                          "packages that could not be written.")
        self.assertEqual(sorted(os.listdir(r.pref_file("game_exports"))), ["game_linux", "game_linux.zip"])


class Identity(EngineTest):
    # (title, developer, why): each would move the preference folder.
    NAMES = [
        ("", "d", "the title is empty"),
        (".", "d", "the title '.' is not a folder name"),
        ("..", "d", "the title '..' is not a folder name"),
        ("../../escaped", "d", "the title '../../escaped' holds a path separator"),
        ("a\\b", "d", "the title 'a\\b' holds a path separator"),
        ("t", "..", "the developer's name '..' is not a folder name"),
        ("t", "../../escaped", "the developer's name '../../escaped' holds a path separator"),
    ]

    def test_the_packer_refuses_escaping_names(self):
        game = os.path.join(self._tmp, "game")
        os.makedirs(game)
        with open(os.path.join(game, "main.lua"), "w") as f:
            f.write("stop()")
        out = os.path.join(self._tmp, "out.pmk")
        for title, dev, why in self.NAMES:
            with self.subTest(title=title, dev=dev):
                p = subprocess.run([OPTS.pack, game, "-o", out, "--title", title, "--developer", dev],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(p.returncode, 1)
                self.assertEqual(p.stderr, "pimlo-pack: %s%s: the title and the developer's name become the folder "
                                 "of the game's log and saves.\n" % (why[0].upper(), why[1:]))
                self.assertFalse(os.path.exists(out))
        pack_folder(game, out, title="t", developer="")  # no developer is fine

    def test_the_engine_refuses_escaping_names(self):
        cases = [(t.encode(), d.encode(), why) for t, d, why in self.NAMES]
        cases.append((b"t\0x", b"d", "the title holds a zero byte"))
        for title, dev, why in cases:
            with self.subTest(title=title, dev=dev):
                r = self.run_game(package=pack_header(title, dev, b"main.lua", self._tmp))
                self.assertEqual(r.status, 1)
                self.assertEqual(r.boxes, [(BOX, DAMAGED + why + ".")])
                # No log anywhere: not in the data folder, nor where the
                # names pointed.
                self.assertEqual(glob.glob(os.path.join(self._tmp, "**", "log.txt"), recursive=True), [])


class NativeStack(EngineTest):
    def test_nested_sbs_ends_in_one_report(self):
        cases = [
            ("function", 'local function f() return sbs("x", "x", f) end\nsbs("x", "x", f)\nlog("after")'),
            ("table", 'local t = setmetatable({}, {})\n'
                      'getmetatable(t).__index = function() return ("x"):gsub("x", t) end\n'
                      '("x"):gsub("x", t)\nlog("after")'),
        ]
        for what, code in cases:
            with self.subTest(what):
                r = self.run_game({"main.lua": code})
                self.assertEqual(r.status, 0)
                self.assertEqual(len(errs(r)), 1, r.log)
                self.assertEqual(errs(r)[0], "ERR C stack overflow")
                self.assertEqual(len(r.boxes), 1)
                self.assertNotIn(INFO + "after", r.loglines)
                self.assertEqual(r.loglines[-1], INFO + "Ending Log.")


class BoundedReads(EngineTest):
    def test_reads_and_copies_end(self):
        # The data folder lies in the executable's folder, so the folder
        # "share" found beside the executable holds the preference folder.
        fifo = []

        def make_fifo(root):
            fifo.append(os.path.join(root, "fifo"))
            os.mkfifo(fifo[0])

        code = """
log("zero " .. tostr(file("/dev/zero")))
log("fifo " .. tostr(file(EXE_ARGS[0]:sub(1, -6) .. "fifo")))
log("copy " .. tostr(file("fifo")))  -- beside the executable: not copied
log("name [" .. namefind("n", ".txt", 2147483647) .. "]")
log("share " .. tostr(file("share")))
stop()
"""
        r = self.run_game({"main.lua": code}, before=make_fifo)
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), [])
        self.assertSubsequence([
            WARN + "Could not open file '/dev/zero': not a regular file.", INFO + "zero nil",
            WARN + "Could not open file '%s': not a regular file." % fifo[0], INFO + "fifo nil",
            WARN + "Could not open file '%sfifo': No such file or directory." % r.pref, INFO + "copy nil",
            WARN + "Could not find a free name for 'n': 2147483647 digits do not fit in a file name.",
            INFO + "name []",
            WARN + "Could not copy the folder 'share' into itself.", INFO + "share nil"], r.loglines)
        self.assertFalse(os.path.exists(r.pref_file("share")))

    def test_font_files_that_are_no_file(self):
        # A FIFO named as a font file is refused, never read until it ends.
        for ext, message in ((".ttf", "f.ttf font: "), (".png", "f.png: failed to open file for reading")):
            with self.subTest(ext=ext):
                fifo = []

                def make_fifo(root):
                    fifo.append(os.path.join(root, "f" + ext))
                    os.mkfifo(fifo[0])

                code = 'newfnt(EXE_ARGS[0]:sub(1, -6) .. "f%s", %s)' % (ext, "8" if ext == ".ttf" else '"ab"')
                r = self.run_game({"main.lua": code}, before=make_fifo, timeout=30)
                self.assertEqual(r.status, 0)
                self.assertEqual(len(errs(r)), 1, r.log)
                self.assertIn(fifo[0], errs(r)[0])
                self.assertIn(message, errs(r)[0])

    def test_fifos_never_block_the_export(self):
        # A FIFO in a copy line and as the icon: read as every file is, so
        # refused at once (the timeout is only a safety net).
        def project(root):
            with open(os.path.join(root, "main.lua"), "w") as f:
                f.write("stop()\n")
            os.mkfifo(os.path.join(root, "pipe"))
            os.mkfifo(os.path.join(root, "icon.png"))
            with open(os.path.join(root, "main_export_info"), "w") as f:
                f.write("> package: game\n> icon: icon.png\ninclude : lua : main.lua\n   copy : fil : pipe\n")

        r = self.run_game({"main.lua": 'export("win", "linux")\nlog("after")\nstop()'}, before=project,
                          timeout=30)
        self.assertEqual(r.status, 0)
        self.assertEqual(errs(r), [])
        self.assertIn(WARN + "Couldn't read '%s' for export: not a regular file." % os.path.join(r.root, "pipe"),
                      r.loglines)
        self.assertIn(INFO + "win export done.", r.loglines)
        # The Linux package holds the icon file itself: that copy fails, is
        # said to, and is never "Done".
        icon = os.path.join(r.root, "icon.png")
        self.assertSubsequence([WARN + "Couldn't load icon from '%s' for export." % icon,
                                WARN + "Couldn't read '%s' for export: not a regular file." % icon,
                                WARN + "linux export failed; there is no previous export to keep.",
                                WARN + "Export failed: the lines above say what stands of the packages that could "
                                       "not be written.", INFO + "after"], r.loglines)
        self.assertFalse(any("game_linux/game.png" in l for l in r.loglines))
        self.assertNotIn(INFO + "Done exporting!", r.loglines)

    def test_a_package_that_is_no_file(self):
        r = self.run_game(before=lambda root: os.mkfifo(os.path.join(root, "data.pmk")))
        self.assertEqual(r.status, 1)
        self.assertEqual(r.boxes, [(BOX, "'data.pmk' is not a regular file.")])

    def test_an_image_larger_than_any_surface(self):
        r = self.run_game({"main.lua": 'newsrf("big.png")\nlog("after")', "big.png": png(100000, 100000)})
        self.assertEqual(r.status, 0)
        self.assertEqual(len(errs(r)), 1, r.log)
        self.assertEqual(errs(r)[0], "ERR Can't load big.png: its 100000 x 100000 pixels are more than a surface "
                                     "can hold.")
        self.assertNotIn(INFO + "after", r.loglines)

    def test_every_png_checks_its_declared_size(self):
        # A few bytes declaring billions of pixels: refused before decoding,
        # for palettes and font strips as for surfaces.
        cases = [
            ('palette("big.png")', png(100000, 100000),
             "ERR Can't load big.png for palette generation: its 100000 x 100000 pixels are more than an image "
             "can hold."),
            ('palette("big.png")', png(60000, 60000),
             "ERR Can't load big.png for palette generation: its 60000 x 60000 pixels are more than its data can "
             "hold."),
            ('newfnt("big.png", "ab")', png(100000, 100000),
             "ERR Can't load big.png: its 100000 x 100000 pixels are more than a font strip can hold."),
            ('newsrf("big.png")', png(60000, 60000),
             "ERR Can't load big.png: its 60000 x 60000 pixels are more than its data can hold."),
        ]
        for code, image, line in cases:
            with self.subTest(code=code, line=line):
                r = self.run_game({"main.lua": code + '\nlog("after")', "big.png": image})
                self.assertEqual(r.status, 0)
                self.assertEqual(errs(r), [line])
                self.assertNotIn(INFO + "after", r.loglines)


class Shutdown(EngineTest):
    def test_abort_inside_shutdown_during_a_reset(self):
        r = self.run_game({"main.lua": 'function _update() reset() end\n'
                                       'function _shutdown() log("in shutdown") abort("bye") end'})
        self.assertEqual(r.status, 1)
        self.assertEqual(r.loglines.count(INFO + "in shutdown"), 1)
        i = r.loglines.index("ABORT bye")
        self.assertEqual(r.loglines[i + 1:i + 3], [INFO, INFO + "Initiating shutdown."])
        self.assertTrue(any(l.startswith(INFO + "Application ran for ") for l in r.loglines[i:]))
        self.assertEqual(r.loglines[-2:], [INFO + "All systems shut down.", INFO + "Ending Log."])


if __name__ == "__main__":
    main()
