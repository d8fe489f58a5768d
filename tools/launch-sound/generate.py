#!/usr/bin/env python3
"""Writes the launch sound's nine typewriter samples into share/sorvel/Sounds as mono 16-bit CAF
at 44,100 Hz: eight key strikes "tw_key1".."tw_key8" and the carriage return "tw_carriage", whose
impact lands 8,290 frames after its start. Synthesised (filtered noise bursts over damped body
resonances), seeded, so a run gives the same files. Run by hand with sox installed; the files are
committed."""

import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 44100
IMPACT = 8290
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "share", "sorvel", "Sounds")


def resonance(n, freq, decay, phase=0.0):
    return [math.sin(2 * math.pi * freq * i / RATE + phase) * math.exp(-i / (decay * RATE)) for i in range(n)]


def click(rng, n, brightness, decay):
    """A noise burst through a one-pole high-pass, dying away quickly."""
    out, last_in, last_out = [], 0.0, 0.0
    for i in range(n):
        x = rng.uniform(-1, 1) * math.exp(-i / (decay * RATE))
        y = brightness * (last_out + x - last_in)
        last_in, last_out = x, y
        out.append(y)
    return out


def add(into, sound, at, gain=1.0):
    for i, v in enumerate(sound):
        if 0 <= at + i < len(into):
            into[at + i] += gain * v


def key(rng, index):
    n = int(0.16 * RATE)
    s = [0.0] * n
    add(s, click(rng, int(0.012 * RATE), 0.92, 0.0025), 0, 0.9)
    body = 900 + 140 * index + rng.uniform(-40, 40)
    add(s, resonance(n, body, 0.018, rng.uniform(0, 6.28)), 0, 0.35)
    add(s, resonance(n, 180 + 12 * index, 0.03), 0, 0.25)
    # The type bar settling back a few milliseconds later.
    add(s, click(rng, int(0.006 * RATE), 0.8, 0.0015), int(0.035 * RATE) + rng.randint(0, 200), 0.3)
    return s


def carriage(rng):
    n = IMPACT + int(0.3 * RATE)
    s = [0.0] * n
    # The ratchet of the carriage sliding back: ticks getting closer together.
    t = int(0.01 * RATE)
    gap = 0.018
    while t < IMPACT - 400:
        add(s, click(rng, int(0.004 * RATE), 0.85, 0.001), t, 0.25)
        t += int(gap * RATE)
        gap = max(0.007, gap * 0.93)
    # The carriage hitting its stop, with the bell-like ring of the frame.
    add(s, click(rng, int(0.02 * RATE), 0.7, 0.004), IMPACT, 1.0)
    add(s, resonance(n - IMPACT, 140, 0.06), IMPACT, 0.8)
    add(s, resonance(n - IMPACT, 620, 0.035, 1.0), IMPACT, 0.3)
    add(s, resonance(n - IMPACT, 2150, 0.09), IMPACT + 20, 0.12)
    return s


def write(name, samples):
    peak = max(abs(v) for v in samples) or 1.0
    scale = 0.7 / peak
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, name + ".wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, v * scale)) * 32767)) for v in samples))
        subprocess.run(["sox", path, "-t", "caf", os.path.join(OUT, name + ".caf")], check=True)


def main():
    rng = random.Random(1903)
    os.makedirs(OUT, exist_ok=True)
    for i in range(1, 9):
        write("tw_key%d" % i, key(rng, i))
    write("tw_carriage", carriage(rng))


if __name__ == "__main__":
    main()
