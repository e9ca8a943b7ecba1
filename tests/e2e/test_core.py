"""Start-up framing, the frame loop's end, shut-down order and exit status of
the real engine."""
import os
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
