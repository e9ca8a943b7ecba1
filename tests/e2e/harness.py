"""End-to-end harness: packs a small game, runs the real engine headless in a
fresh temporary folder and hands back what it printed, logged and wrote.

Every test file is a unittest module run by CTest as
    python3 test_<area>.py --pimlo BIN --pack PACKER --sanitized ON|OFF
"""
import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

_parser = argparse.ArgumentParser(add_help=False)
_parser.add_argument("--pimlo", required=True)
_parser.add_argument("--pack", required=True)
_parser.add_argument("--sanitized", default="OFF")
OPTS, _rest = _parser.parse_known_args()
sys.argv = sys.argv[:1] + _rest
SANITIZED = OPTS.sanitized.upper() in ("ON", "1", "TRUE", "YES")

INFO, WARN, ERR = "  . ", " !! ", "ERR "


def _read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Run:
    """What one run of the engine left behind."""

    def __init__(self, root, status, stdout, stderr):
        self.root = root              # the temporary folder (executable beside data.pmk)
        self.status = status          # exit status; -9 when it had to be killed
        self.stdout = stdout
        self.stderr = stderr
        self.lines = stdout.split("\n")[:-1] if stdout.endswith("\n") else stdout.split("\n")
        self.share = os.path.join(root, "share")
        logs = glob.glob(os.path.join(self.share, "**", "log.txt"), recursive=True)
        self.logpath = logs[0] if logs else None
        self.pref = os.path.dirname(self.logpath) + "/" if self.logpath else None
        self.log = _read_text(self.logpath) if self.logpath else None
        self.loglines = self.log.split("\n")[:-1] if self.log else []
        boxfile = os.path.join(root, "boxes.txt")
        self.boxes = []
        if os.path.exists(boxfile):
            chunks = _read_text(boxfile).split("\n--\n")
            for c in chunks:
                if c:
                    title, _, body = c.partition("\n")
                    self.boxes.append((title, body))

    def pref_file(self, name):
        return os.path.join(self.pref, name) if self.pref else None


def pack_folder(src, out, title="test", developer="pimlo", main="main.lua", extra=()):
    cmd = [OPTS.pack, src, "-o", out, "--title", title, "--developer", developer, "--main", main, *extra]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


class EngineTest(unittest.TestCase):
    """Base class: self.run_game(...) runs the engine once."""

    def setUp(self):
        self._tmp = tempfile.mkdtemp(prefix="pimlo_e2e_")

    def tearDown(self):
        if os.environ.get("PIMLO_KEEP") is None:
            shutil.rmtree(self._tmp, ignore_errors=True)

    def run_game(self, files=None, package=None, title="test", developer="pimlo", main="main.lua",
                 timeout=60, env=None, window=False, argv0=None, args=(), cwd=None, before=None,
                 term_after=None, preexec=None):
        """files: {name: text or bytes} packed into data.pmk; package: raw bytes
        written as data.pmk instead; window: the run opens a window or GL
        context (leak detection is then off, since the GL driver's allocations
        are reported once SDL has unloaded it); term_after: seconds after
        which SIGTERM asks a run that does not end by itself to quit (SDL turns
        it into a quit event, so shut-down runs as usual); preexec: run in the
        engine's process just before it starts (to set limits)."""
        root = tempfile.mkdtemp(dir=self._tmp)
        exe = os.path.join(root, "pimlo")
        shutil.copy2(OPTS.pimlo, exe)
        if files is not None:
            src = os.path.join(root, "src")
            for name, data in files.items():
                path = os.path.join(src, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data.encode() if isinstance(data, str) else data)
            pack_folder(src, os.path.join(root, "data.pmk"), title, developer, main)
            shutil.rmtree(src)
        if package is not None:
            with open(os.path.join(root, "data.pmk"), "wb") as f:
                f.write(package)
        if before:
            before(root)
        e = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        e.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "share"),
                 SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                 PIMLO_TEST_BOXFILE=os.path.join(root, "boxes.txt"))
        os.makedirs(e["HOME"], exist_ok=True)
        asan = e.get("ASAN_OPTIONS", "")
        e["ASAN_OPTIONS"] = (asan + ":" if asan else "") + ("detect_leaks=0" if window else "detect_leaks=1")
        if env:
            e.update(env)
        argv = [argv0 if argv0 is not None else exe, *args]
        p = subprocess.Popen(argv, executable=exe, cwd=cwd or root, env=e, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, preexec_fn=preexec)
        try:
            out = None
            if term_after is not None:
                try:
                    out, err = p.communicate(timeout=term_after)
                except subprocess.TimeoutExpired:
                    p.send_signal(signal.SIGTERM)
            if out is None:
                out, err = p.communicate(timeout=timeout)
            status = p.returncode
        except subprocess.TimeoutExpired:
            p.send_signal(signal.SIGKILL)  # SDL turns SIGTERM into a quit event
            out, err = p.communicate()
            status = -9
        run = Run(root, status, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"))
        self.assertNotIn("Sanitizer", run.stderr, run.stderr[-4000:])
        self.assertNotIn("runtime error:", run.stderr, run.stderr[-4000:])
        return run

    def assertSubsequence(self, needles, haystack, msg=None):
        """needles appear in haystack in this order (not necessarily adjacent)."""
        i = 0
        for h in haystack:
            if i < len(needles) and h == needles[i]:
                i += 1
        if i < len(needles):
            self.fail((msg or "") + "\nmissing %r\nin:\n%s" % (needles[i], "\n".join(haystack)))


def main():
    unittest.main(verbosity=2)
