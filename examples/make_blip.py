#!/usr/bin/env python3
"""Writes examples/demo/blip.wav, the demo's jump sound: 0.15 s of a rising
square tone, 16-bit mono at 22050 Hz, fading out. Made here rather than
recorded, so that the repository carries no sound of unknown origin."""
import os
import struct

RATE = 22050


def blip():
    frames, phase = [], 0.0
    n = RATE * 15 // 100
    for i in range(n):
        pitch = 440.0 + 880.0 * i / n          # from A4 up an octave and a half
        phase = (phase + pitch / RATE) % 1.0
        level = 7000 * (1.0 - i / n)           # linear fade to silence
        frames.append(int(level if phase < 0.5 else -level))
    data = struct.pack("<%dh" % len(frames), *frames)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo", "blip.wav")
    with open(out, "wb") as f:
        f.write(blip())
    print(out)
