#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/seed-*: a few deterministic
byte strings of different lengths and densities, for libFuzzer to grow from. Regression inputs
(regression-*) are kept by hand next to them. Usage: fuzz/make-seeds.py"""
import os
import random

TARGETS = ["fuzz_select", "fuzz_lookup", "fuzz_framereaders", "fuzz_registry", "fuzz_frame"]
SHAPES = [("zeros", 64, lambda r, i: 0), ("ones", 64, lambda r, i: 0xFF),
          ("ramp", 256, lambda r, i: i & 0xFF), ("small", 128, lambda r, i: r.randrange(0, 8)),
          ("random-short", 96, lambda r, i: r.randrange(256)), ("random-long", 1024, lambda r, i: r.randrange(256))]

def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target in TARGETS:
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, length, byte in SHAPES:
            rng = random.Random(f"{target}-{name}")
            data = bytes(byte(rng, i) for i in range(length))
            with open(os.path.join(root, target, f"seed-{name}"), "wb") as out:
                out.write(data)

if __name__ == "__main__":
    main()
