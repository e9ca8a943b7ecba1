"""Audio end to end: the mix captured byte for byte through SDL's disk driver
(soft clip, gain and pan flooring, 22050 Hz music on the 44100 Hz device, the
music queue and looping), an MP3's pitch and length in the captured sound, a
looping music's fade-out, the device's start and shut-down lines, the script's
lock across a new run, and the driver fallback, which must never land on the
disk driver by itself and takes a missing device as a warning.

Every WAV here is 16-bit stereo, so SDL keeps its samples as they are, and the
expected samples come from the small reference below, not from the engine."""
import math
import os
import struct

from harness import EngineTest, INFO, WARN, ERR, main

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = 8192  # bytes per callback of the disk driver: 2048 frames of 4 bytes


def wav(frames, rate=44100):
    """A 16-bit stereo WAV file of (left, right) frames."""
    data = b"".join(struct.pack("<hh", l, r) for l, r in frames)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


# --- the reference: the mixer's integer rules, written out on their own ------

def gain(x, channel_volume, global_volume):
    """Channel and global volume; Python's >> floors like an arithmetic shift."""
    if channel_volume >= 128:
        return x * global_volume >> 7
    return x * channel_volume * global_volume >> 14


def pan(l, r, p):
    if p < 0:
        r = r * (p + 127) >> 7
    elif p > 0:
        l = l * (127 - p) >> 7
    return l, r


def clip(s):
    if s > 0x7000:
        return 0x8000 - 0x1000000 // (s - 0x6000)
    if s < -0x7000:
        return 0x1000000 // (-s - 0x6000) - 0x8000
    return s


def frames_of(raw):
    n = len(raw) // 4
    return list(struct.iter_unpack("<hh", raw[:4 * n]))


# A game that starts everything under the script's lock, so it all begins in
# the same callback, beside a silent music of `pad` frames on channel 15; it
# stops once that music has played out, so at least that much has been mixed
# and written, however slowly the machine runs.
GAME = """
%s
newmus("pad.wav", "pad")
lockaudio()
%s
music("pad", 15)
unlockaudio()
local played
function _update()
  if chnlprog(15) > 0 then played = true elseif played then stop() end
end
"""


class Capture(EngineTest):
    def capture(self, files, load, start, pad=4096):
        files = dict(files)
        files["main.lua"] = GAME % (load, start)
        files["pad.wav"] = wav([(0, 0)] * pad)
        out = "out.raw"
        r = self.run_game(files=files, env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": out})
        self.assertEqual(r.status, 0, r.stdout[-3000:])
        self.assertIn(INFO + "Driver: disk", r.loglines)
        with open(os.path.join(r.root, out), "rb") as f:
            raw = f.read()
        frames = frames_of(raw)
        first = next((i for i, f in enumerate(frames) if f != (0, 0)), None)
        self.assertIsNotNone(first, "nothing was heard")
        # Changes reach the mixer between callbacks only.
        self.assertEqual(first * 4 % BLOCK, 0)
        return r, frames[first:]

    def test_soft_clip(self):
        # Two channels add up; the sum is bent above 28672 and below -28672.
        loud = [(10000, -10000), (16000, -16000), (20000, -20000), (32767, -32768), (14336, -14336), (14337, -14337)]
        r, got = self.capture({"loud.wav": wav(loud)}, 'newsfx("loud.wav", "loud")',
                              'sfx("loud", 0) sfx("loud", 5)')
        want = [(clip(2 * l), clip(2 * rr)) for l, rr in loud]
        self.assertEqual(want[:4], [(20000, -20000), (30509, -30509), (31681, -31681), (32359, -32359)])
        self.assertEqual(got[:len(loud) + 4], want + [(0, 0)] * 4)

    def test_gain_and_pan_floor(self):
        # Global 0.3 (38/128), channel 0.5 (64), pan 0.5 (63): each step
        # floors, so odd negative samples lose one more than positive ones.
        b = [(-20001, 20001), (-3, 3), (-1, 1), (12345, -12345)]
        r, got = self.capture({"b.wav": wav(b)}, 'newsfx("b.wav", "b")\nsfxvol(0.3)',
                              'sfx("b", 2, 0.5, 0.5) sfx("b", 3, 1, -1)')
        want = []
        for l, rr in b:
            l1, r1 = pan(gain(l, 64, 38), gain(rr, 64, 38), 63)
            l2, r2 = pan(gain(l, 128, 38), gain(rr, 128, 38), -127)
            want.append((clip(l1 + l2), clip(r1 + r2)))
        self.assertEqual(want[0], (-1485 + -5938, 2968))
        self.assertEqual(got[:len(b) + 1], want + [(0, 0)])

    def test_music_at_22050_hz_and_the_queue(self):
        # The 22050 Hz music plays each of its frames twice on the 44100 Hz
        # device. On another channel the queued music follows the first one
        # on the next frame and then loops.
        slow = [(1000 * (i + 1), -1000 * (i + 1)) for i in range(5)]
        intro = [(1, 0), (2, 0), (3, 0)]
        loop = [(0, 7), (0, 8)]
        files = {"slow.wav": wav(slow, 22050), "intro.wav": wav(intro), "loop.wav": wav(loop)}
        load = 'newmus("slow.wav", "slow")\nnewmus("intro.wav", "intro")\nnewmus("loop.wav", "loop")\nmusvol(0.5)'
        r, got = self.capture(files, load, 'music("slow", 0) music("intro", 1) nxtmusic("loop", 1, true)')
        n = 3000
        slow_part = [f for f in slow for _ in (0, 1)]
        queue_part = intro + [loop[i % 2] for i in range(n - len(intro))]
        want = []
        for i in range(n):
            a = slow_part[i] if i < len(slow_part) else (0, 0)
            q = queue_part[i]
            want.append((clip(gain(a[0], 128, 64) + gain(q[0], 128, 64)),
                         clip(gain(a[1], 128, 64) + gain(q[1], 128, 64))))
        self.assertEqual(want[:3], [(500, -500), (501, -500), (1001, -1000)])
        self.assertEqual(got[:n], want)

    def test_mp3_pitch_and_length(self):
        # A 440 Hz mono tone at 22050 Hz: both sides alike, at its own pitch
        # on the 44100 Hz device, as long as it was made.
        with open(os.path.join(HERE, "..", "data", "audio", "tone_22050_mono.mp3"), "rb") as f:
            tone = f.read()
        r, got = self.capture({"tone.mp3": tone}, 'newmus("tone.mp3", "tone")\nlog("len " .. muslen("tone"))',
                              'music("tone", 0)', pad=30000)
        length = float(next(l for l in r.loglines if l.startswith(INFO + "len "))[len(INFO) + 4:])
        self.assertAlmostEqual(length, 0.5, delta=0.01)
        heard = got[:44100]
        end = max(i for i, f in enumerate(heard) if abs(f[0]) > 200) + 1
        self.assertAlmostEqual(end / 44100, 0.5, delta=0.01)
        self.assertTrue(all(l == r for l, r in heard))
        crossings = sum(1 for i in range(1, end) if (heard[i - 1][0] < 0) != (heard[i][0] < 0))
        self.assertAlmostEqual(crossings / 2 / (end / 44100), 440, delta=10)


class Fade(EngineTest):
    def test_a_looping_music_fades_out_without_a_cut(self):
        # A looping music of a constant level, shorter than one callback, is
        # faded out over a second. The fade's tick is read once per callback,
        # so each block of the capture holds one level: the level falls block
        # by block to silence, and the loop point (inside the first block of
        # the fade) cuts nothing.
        game = """
newmus("m.wav", "m")
music("m", 0, true)
local n, faded = 0, 0
function _update()
  n = n + 1
  if n == 30 then music("", 0, false, 1) end
  if n > 30 and chnlprog(0) == 0 then faded = faded + 1 end
  if faded == 20 then stop() end
end
"""
        r = self.run_game(files={"main.lua": game, "m.wav": wav([(10000, 10000)] * 1000)},
                          env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "out.raw"})
        self.assertEqual(r.status, 0, r.stdout[-3000:])
        with open(os.path.join(r.root, "out.raw"), "rb") as f:
            frames = frames_of(f.read())
        first = next(i for i, f in enumerate(frames) if f != (0, 0))
        self.assertEqual(first * 4 % BLOCK, 0)
        per_block = BLOCK // 4
        levels = []
        for b in range(first, len(frames) - per_block + 1, per_block):
            block = frames[b:b + per_block]
            self.assertEqual(set(block), {block[0]}, "a level change inside block %d" % ((b - first) // per_block))
            self.assertEqual(block[0][0], block[0][1])
            levels.append(block[0][0])
        self.assertEqual(levels[0], 10000)
        self.assertEqual(levels[-1], 0)
        self.assertEqual(levels, sorted(levels, reverse=True))
        # The fade's own levels lie strictly between full and silent.
        self.assertGreaterEqual(len({l for l in levels if 0 < l < 10000}), 3, levels)


class Device(EngineTest):
    def test_a_new_run_releases_the_script_lock(self):
        # The first run takes the lock and asks for a new run; the program
        # run anew must hear its sound move on.
        game = """
chunk("ran")
if chkinfo() ~= "ran" then
  newchk(1, "ran")
  chunk("_pimlo_")
  lockaudio()
  run()
  return
end
chunk("_pimlo_")
newsfx("long.wav", "long")
sfx("long", 0)
local n = 0
function _update()
  n = n + 1
  if chnlprog(0) > 0.2 then log("moving") stop() elseif n == 600 then log("stuck") stop() end
end
"""
        r = self.run_game(files={"main.lua": game, "long.wav": wav([(1, 1)] * 44100)})
        self.assertEqual(r.status, 0, r.stdout[-3000:])
        self.assertEqual(r.loglines.count(INFO + "Running..."), 2)
        self.assertIn(INFO + "moving", r.loglines)

    def test_start_and_shut_down_lines_with_the_lock_held(self):
        # The program ends while it holds the device lock: shut-down releases
        # it and closes the device without waiting for ever.
        r = self.run_game(files={"main.lua": "lockaudio() stop()"})
        self.assertEqual(r.status, 0, r.stdout[-3000:])
        self.assertSubsequence([INFO + l for l in [
            "Time system initialized.", "Successfully opened audio device", "Driver: dummy", "Frequency: 44100",
            "Format: 0x8010", "Channels: 2", "Samples: 2048", "Audio system initialized.",
            "All systems initialized."]], r.loglines)
        self.assertSubsequence([INFO + "Initiating shutdown.", INFO + "Audio system shut down.",
                                INFO + "All systems shut down."], r.loglines)
        self.assertEqual(r.boxes, [])

    def test_fallback_never_picks_the_disk_driver(self):
        # No driver asked for, and every real output made to fail: the engine
        # reports once that it runs without sound, writes no raw audio, and
        # the audio calls answer as usual.
        game = """
log("sfx " .. sfx("nosuch") .. " " .. newsfx("a.wav", "a") .. " " .. sfx("a") .. " " .. sfx("a", 2, 0.5))
stop()
"""
        env = {"SDL_AUDIODRIVER": "", "PULSE_SERVER": "unix:/nonexistent", "PIPEWIRE_REMOTE": "/nonexistent"}
        r = self.run_game(files={"main.lua": game, "a.wav": wav([(1, 1)])}, env=env)
        self.assertEqual(r.status, 0, r.stdout[-3000:])
        for name in ("disk", "dummy"):
            self.assertNotIn(INFO + name + " worked!", r.loglines)
        self.assertNotIn(INFO + "Driver: disk", r.loglines)
        for folder, _, names in os.walk(r.root):
            self.assertNotIn("sdlaudio.raw", names, folder)
        # No sound device is no error: a warning, no box, and the game goes on.
        message = ("Could not open audio device with any driver. Will keep on running as if everything was ok but "
                   "no sound will play.")
        if INFO + "Successfully opened audio device" not in r.loglines:
            self.assertIn(WARN + message, r.loglines)
            self.assertEqual([l for l in r.loglines if l.startswith(ERR)], [])
            self.assertEqual(r.boxes, [])
        self.assertIn(INFO + "sfx 255 a 0 2", r.loglines)


if __name__ == "__main__":
    main()
