"""Start-up framing, the frame loop's end, shut-down order and exit status of
the real engine."""
import os
import re
import subprocess

from harness import EngineTest, INFO, OPTS, main


def sdl_version():
    return subprocess.run(["pkg-config", "--modversion", "sdl2"], capture_output=True, text=True).stdout.strip()


class MissingPackage(EngineTest):
    def test_missing_package_box_and_status(self):
        r = self.run_game()
        self.assertEqual(r.status, 1)
        self.assertEqual(len(r.boxes), 1, r.boxes)
        self.assertEqual(r.boxes[0][0], "Error while loading project")
        # The log never opened: shut-down reaches standard output only.
        self.assertIsNone(r.logpath)
        self.assertEqual(r.lines[0], INFO)
        self.assertEqual(r.lines[1], INFO + "Initiating shutdown.")
        self.assertRegex(r.lines[-3], r"^  \. Application ran for \d+\.\d{3}000 seconds\.$")
        self.assertEqual(r.lines[-2:], [INFO + "All systems shut down.", INFO + "Ending Log."])


class Framing(EngineTest):
    # A package without a main-script name: nothing to run, so quitting is
    # requested during start-up, yet exactly one frame step runs.
    def test_log_framing_and_one_step_after_startup_quit(self):
        r = self.run_game(files={"a.txt": "x"}, title="Frame Test", developer="Dev Co", main="")
        self.assertEqual(r.status, 0, r.stdout)
        pref = r.pref
        self.assertEqual(pref, os.path.join(r.share, "Dev Co", "Frame Test") + "/")
        exe = os.path.join(r.root, "pimlo")
        head = [
            "Starting log.",
            "Writing to " + pref + "log.txt",
            "Successfully loaded data.pmk.",
            "Frame Test :: by Dev Co",
            "Found 1 files: a.txt",
            "Initializing PIMLO v0.0.6f.",
            exe,
            "Running from: " + r.root + "/",
            "Running on Linux.",
            "Using SDL " + sdl_version(),
            "Using LuaJIT 2.1.1692716794",
            "Using Lua 5.1.4",
        ]
        self.assertEqual(r.loglines[:len(head)], [INFO + h for h in head])
        i = r.loglines.index(INFO + "All systems initialized.")
        self.assertEqual(r.loglines[i + 1], INFO)
        self.assertIn("ERR Can't run: nothing is loaded.", r.loglines)
        self.assertEqual(len(r.boxes), 1)
        # One step, then the loop ends: "main loop exit" and the shut-down tail.
        k = r.loglines.index(INFO + "main loop exit")
        self.assertEqual(r.loglines[k + 1:k + 3], [INFO, INFO + "Initiating shutdown."])
        self.assertRegex(r.loglines[-3], r"^  \. Application ran for \d+\.\d{3}000 seconds\.$")
        self.assertEqual(r.loglines[-2:], [INFO + "All systems shut down.", INFO + "Ending Log."])
        # Everything logged also went to standard output, in the same order.
        self.assertEqual(r.lines[-len(r.loglines):], r.loglines)

    # Every start-up and shut-down line of a game that leaves a window, a
    # surface, a font and a bank behind, in the subsystems' order. A chunk
    # that grows may move (one line more, only when it did); the two fonts
    # go in no set order; "pixel_srf" is the engine's own reservation of
    # the byte that drawing without a window writes.
    def test_start_up_and_shut_down_lines_in_order(self):
        main_lua = ('newwin("main", 64, 48)\n'
                    'newsrf(8, 8, "s")\n'
                    'newbnk("b", 16, 1)\n'
                    'newfnt(expfnt(), "f")\n'
                    'function _update() quit() end\n'
                    'function _shutdown() log("bye") end\n')
        r = self.run_game(files={"main.lua": main_lua}, title="Order", developer="Dev", window=True)
        self.assertEqual(r.status, 0, r.stdout)
        moved = INFO + "Relocating chunk '_pimlo_' for resizing."
        end = r.loglines.index(INFO + "All systems initialized.") + 2
        start = [l for l in r.loglines[:end] if l != moved]
        expected = [
            "Starting log.",
            "Writing to " + re.escape(r.pref) + "log.txt",
            r"Successfully loaded data\.pmk\.",
            "Order :: by Dev",
            "Found 1 files: main\\.lua",
            r"Initializing PIMLO v0\.0\.6f\.",
            re.escape(os.path.join(r.root, "pimlo")),
            "Running from: " + re.escape(r.root + "/"),
            r"Running on Linux\.",
            "Using SDL " + re.escape(sdl_version()),
            r"Using LuaJIT 2\.1\.1692716794",
            r"Using Lua 5\.1\.4",
            r"OpenGL initialized\.",
            r"Created new memory chunk '_pimlo_'\.",
            r"FreeType library was initialized\.",
            r"Using FreeType \d+\.\d+\.\d+",
            r"Resized '_pimlo_' to 0x01F4 bytes to fit new 'default_font' req\.",
            r"Correctly requested 'default_font' 0x01F3 bytes at 0x01 in chunk '_pimlo_'\.",
            r"The 95 glyphs font 'default' was created\.",
            r"Correctly requested 'pixel_srf' 0x01 bytes at 0x00 in chunk '_pimlo_'\.",
            r"GFX system initialized\.",
            r"Time system initialized\.",
            r"Input system initialized\.",
            "Successfully opened audio device",
            r"(Device name: .+|Could not get device name\.)",
            "Driver: dummy",
            "Frequency: 44100",
            "Format: 0x8010",
            "Channels: 2",
            "Samples: 2048",
            r"Audio system initialized\.",
            r"All systems initialized\.",
            "",
        ]
        self.assertEqual(len(start), len(expected), "\n".join(start))
        for line, pattern in zip(start, expected):
            self.assertRegex(line, "^" + re.escape(INFO) + pattern + "$")

        tail = r.loglines[r.loglines.index(INFO + "main loop exit"):]
        self.assertRegex(tail[-3], r"^  \. Application ran for \d+\.\d{3}000 seconds\.$")
        fonts = sorted(tail[6:8])
        del tail[6:8], tail[-3]
        self.assertEqual(fonts, [INFO + "Deleted font 'default'.", INFO + "Deleted font 'f'."], r.stdout)
        self.assertEqual(tail, [INFO + l for l in [
            "main loop exit",
            "",
            "Initiating shutdown.",
            "bye",
            "Deleting window 'main'.",
            "Deleted surface 's'.",
            # the two fonts
            "GFX system shut down.",
            "Input system shut down.",
            "Audio system shut down.",
            "Deleted memory chunk '_pimlo_'.",
            # Application ran for ...
            "All systems shut down.",
            "Ending Log.",
        ]])

    def test_started_through_path_finds_its_folder(self):
        # argv[0] without a separator: the folder comes from the executable itself.
        r = self.run_game(files={"a.txt": "x"}, main="", argv0="pimlo", cwd="/")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertIn(INFO + "Running from: " + r.root + "/", r.loglines)



class ShippedRuntime(EngineTest):
    def test_reads_no_test_variable(self):
        # The test seams live in the test build only: the shipped program
        # names neither variable, and with both set its error box is not
        # written to the file.
        with open(OPTS.pimlo, "rb") as f:
            image = f.read()
        for name in (b"PIMLO_TEST_BOXFILE", b"PIMLO_TEST_CLOCK"):
            self.assertNotIn(name, image)
        r = self.run_game({"main.lua": "error('boom')"}, shipped=True, env={"PIMLO_TEST_CLOCK": "virtual"})
        self.assertEqual(r.status, 0, r.stdout)
        self.assertTrue([l for l in r.loglines if l.startswith("ERR ") and "boom" in l], r.stdout)
        self.assertFalse(os.path.exists(os.path.join(r.root, "boxes.txt")))


if __name__ == "__main__":
    main()
