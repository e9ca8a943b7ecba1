"""End-to-end harness: packs a small game, runs the real engine headless in a
fresh temporary folder and hands back what it printed, logged and wrote.

Every test file is a unittest module run by CTest as
    python3 test_<area>.py --pimlo BIN --pimlo-test TESTBIN --pack PACKER --sanitized ON|OFF
BIN is the shipped runtime; TESTBIN the same program with the test seams
(virtual clock, error boxes written to a file), which runs by default.
"""
import argparse
import glob
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

_parser = argparse.ArgumentParser(add_help=False)
_parser.add_argument("--pimlo", required=True)
_parser.add_argument("--pimlo-test", required=True)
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


def read_png(path):
    """(width, height, colour type, palette as 0xRRGGBB list, rows of bytes)
    of an 8-bit PNG, paletted (colour type 3) or RGBA (6), decoded here
    independently of the engine."""
    raw = open(path, "rb").read()
    assert raw[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, plte = 8, b"", []
    while pos < len(raw):
        n, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        body = raw[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (3, 6), (depth, ctype)
        elif kind == b"PLTE":
            plte = [body[i] << 16 | body[i + 1] << 8 | body[i + 2] for i in range(0, n, 3)]
        elif kind == b"IDAT":
            idat += body
    bpp = 1 if ctype == 3 else 4
    flat, stride = zlib.decompress(idat), w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = flat[y * (stride + 1)]
        line = bytearray(flat[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, ctype, plte, rows


def pack_folder(src, out, title="test", developer="pimlo", main="main.lua", extra=()):
    cmd = [OPTS.pack, src, "-o", out, "--title", title, "--developer", developer, "--main", main, *extra]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def pack_header(title, developer, main, tmp):
    """A package of the three texts alone, no files: what the packer refuses
    to write from a folder (it packs only a game whose main script it holds)."""
    raw = os.path.join(tmp, "header.bin")
    with open(raw, "wb") as f:
        for s in (title, developer, main):
            f.write(struct.pack(">H", len(s)) + s)
    out = os.path.join(tmp, "header.pmk")
    subprocess.run([OPTS.pack, "--raw", raw, "-o", out], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        return f.read()


class EngineTest(unittest.TestCase):
    """Base class: self.run_game(...) runs the engine once."""

    def setUp(self):
        self._tmp = tempfile.mkdtemp(prefix="pimlo_e2e_")

    def tearDown(self):
        if os.environ.get("PIMLO_KEEP") is None:
            shutil.rmtree(self._tmp, ignore_errors=True)

    def run_game(self, files=None, package=None, title="test", developer="pimlo", main="main.lua",
                 timeout=60, env=None, window=False, argv0=None, args=(), cwd=None, before=None, until=None,
                 real_clock=False, preexec=None, shipped=False, wrap=()):
        """files: {name: text or bytes} packed into data.pmk; package: raw bytes
        written as data.pmk instead; window: the run opens a window or GL
        context (leak detection is then off, since the GL driver's allocations
        are reported once SDL has unloaded it); until: for a game that does not
        end by itself, the start of the output line after which SIGTERM asks it
        to quit (SDL turns it into the platform's quit event, so shut-down runs
        as usual). A run still going after `timeout` seconds is killed (status
        -9): a safety net for hung runs, never an expectation. real_clock: a
        run that opens a window keeps the wall clock; by default its engine
        clock is virtual, moving only when the engine sleeps, so that the four
        seconds of the start-up splash and every paced frame take no wall
        time. preexec: run in the engine's process just before it starts (to
        set limits). shipped: run the shipped runtime, which has neither the
        virtual clock nor the box file (run.boxes stays empty). wrap: a command
        the engine runs under (strace), given before the executable's path."""
        root = tempfile.mkdtemp(dir=self._tmp)
        exe = os.path.join(root, "pimlo")
        shutil.copy2(OPTS.pimlo if shipped else OPTS.pimlo_test, exe)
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
        if window and not real_clock:
            e["PIMLO_TEST_CLOCK"] = "virtual"
        os.makedirs(e["HOME"], exist_ok=True)
        # The leak checker is on in every run, windows included: pimlo-test
        # keeps the GL driver loaded to the end, so its memory stays
        # reachable and its allocations named.
        asan = e.get("ASAN_OPTIONS", "")
        e["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=1"
        if env:
            e.update(env)
        argv = [*wrap, exe, *args] if wrap else [argv0 if argv0 is not None else exe, *args]
        # Standard error goes to a file: only standard output is read as the
        # run goes, and a full pipe nobody reads would stall the engine.
        err_path = os.path.join(root, "stderr.txt")
        with open(err_path, "wb") as err_file:
            p = subprocess.Popen(argv, executable=None if wrap else exe, cwd=cwd or root, env=e, stdout=subprocess.PIPE,
                                 stderr=err_file, stdin=subprocess.DEVNULL, preexec_fn=preexec)
        killer = threading.Timer(timeout, p.kill)
        killer.start()
        try:
            out = []
            asked = until is None
            for raw in p.stdout:
                out.append(raw)
                if not asked and raw.decode("utf-8", "replace").startswith(until):
                    p.send_signal(signal.SIGTERM)
                    asked = True
            p.wait()
        finally:
            killer.cancel()
            p.stdout.close()
        run = Run(root, p.returncode, b"".join(out).decode("utf-8", "replace"), _read_text(err_path))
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
