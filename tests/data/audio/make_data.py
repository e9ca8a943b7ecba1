"""Writes the MP3 fixtures of the audio tests: sine tones made here, encoded
with lame (Debian's package, installed by scripts/setup.sh). Run once:
    python3 make_data.py
tone_22050_mono.mp3  440 Hz, 22050 Hz mono, 0.5 s (11025 samples)
tone_44100_lr.mp3    44100 Hz stereo, 0.25 s (11025 frames): 1000 Hz on the
                     left, silence on the right
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def write_wav(path, rate, frames):
    """frames: list of tuples of int16 samples, one per channel."""
    with wave.open(path, "wb") as w:
        w.setnchannels(len(frames[0]))
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<%dh" % len(f), *f) for f in frames))


def tone(freq, rate, n, amp=12000):
    return [int(round(amp * math.sin(2 * math.pi * freq * i / rate))) for i in range(n)]


def encode(frames, rate, mode, kbps, out):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        write_wav(src, rate, frames)
        subprocess.run(["lame", "--quiet", "-m", mode, "-b", str(kbps), "--resample", str(rate / 1000),
                        src, os.path.join(HERE, out)], check=True)


encode([(s,) for s in tone(440, 22050, 11025)], 22050, "m", 64, "tone_22050_mono.mp3")
encode([(s, 0) for s in tone(1000, 44100, 11025)], 44100, "s", 64, "tone_44100_lr.mp3")
