#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/seed-*: a few deterministic
byte strings of different lengths and densities, for libFuzzer to grow from, and for fuzz_registry a
few inputs spelled out step by step that reach its re-announcement paths. Regression inputs
(regression-*) are kept by hand next to them. Usage: fuzz/make-seeds.py"""
import os
import random

TARGETS = ["fuzz_select", "fuzz_lookup", "fuzz_framereaders", "fuzz_registry", "fuzz_frame"]
SHAPES = [("zeros", 64, lambda r, i: 0), ("ones", 64, lambda r, i: 0xFF),
          ("ramp", 256, lambda r, i: i & 0xFF), ("small", 128, lambda r, i: r.randrange(0, 8)),
          ("random-short", 96, lambda r, i: r.randrange(256)), ("random-long", 1024, lambda r, i: r.randrange(256))]

# ---- fuzz_registry: inputs spelled out in the target's own steps ----
# FuzzedDataProvider takes integers from the end of the input, one byte for every range up to 256
# values and none for a range of one value; each seed lists its choices in order and is written back
# to front. The encoders follow fuzz/fuzz_registry.cpp choice by choice.

CAMERAS = [0, 1, 3, 5, 8, 9, 15]
ANNOUNCE_CAMERA, DESTROY_CAMERA, REGISTER, UNREGISTER, READ, PRODUCE, SCENE = 1, 4, 5, 6, 7, 8, 9


class RegistryInput:
    def __init__(self):
        self.choices = []
        self.steps = 0
        self.groups = 0
        self.registrations = 0

    def pick(self, value, count):
        """One choice among `count` values; a single value takes no byte."""
        assert 0 <= value < count
        if count > 1:
            self.choices.append(value)

    def action(self, action):
        self.steps += 1
        self.pick(action, 10)

    def announce_camera(self, camera, hdr, order=0, fail_at=0, merged=False, for_hdr=False, target_id=0):
        """A whole camera; `order` numbers the orders of its ports (long, short, metadata) in
        lexicographic order, `fail_at` the announcement (1..n) whose holder lock fails, 0 none."""
        ports = 3 if hdr else 2
        self.action(ANNOUNCE_CAMERA)
        self.pick(CAMERAS.index(camera), len(CAMERAS))
        self.pick(1 if hdr else 0, 256)
        self.pick(0, 3)  # pipeline
        self.pick(target_id, 4)
        self.pick(0 if merged else 1, 4)
        if hdr:
            self.pick(1 if for_hdr else 0, 2)
        self.pick(order, 6 if hdr else 2)
        self.pick(fail_at, 2 * ports + 1)
        self.groups += 1

    def destroy_camera(self, group, ports, order=0, chosen=1):
        """The ports of `group` in the bit mask `ports` (bit 0 the first port); `chosen` of them still set up."""
        self.action(DESTROY_CAMERA)
        self.pick(group, self.groups)
        self.pick(ports, 256)
        self.pick(order, [1, 1, 2, 6][chosen])

    def register(self, camera):
        self.action(REGISTER)
        self.pick(1, 256)
        self.pick(CAMERAS.index(camera), len(CAMERAS))
        self.pick(0, 256)  # through the manager
        self.registrations += 1

    def unregister(self, registration):
        self.action(UNREGISTER)
        self.pick(registration, self.registrations)
        self.pick(0, 256)
        self.registrations -= 1

    def read(self, registration, frame=0):
        self.action(READ)
        self.pick(registration, self.registrations)
        self.pick(frame, 7)

    def produce(self, group):
        self.action(PRODUCE)
        self.pick(1, 256)
        self.pick(group, self.groups)

    def scene_mode(self, merged):
        self.action(SCENE)
        self.pick(0 if merged else 1, 256)
        if merged:
            self.pick(0, 4)  # 28

    def data(self):
        return bytes(reversed([self.steps] + self.choices))


def refused_reannouncement():
    """HDR camera 5 registered, its long RAW TBM taken over, a new long RAW announced while no holder
    lock can be made: refused; the old holder still serves and is given back."""
    r = RegistryInput()
    r.announce_camera(5, hdr=True)
    r.produce(0)
    r.register(5)
    r.destroy_camera(0, ports=0b001)
    r.announce_camera(5, hdr=True, fail_at=1)
    r.read(0)
    r.register(5)
    r.read(1)
    r.unregister(0)
    r.unregister(0)
    return r


def refused_first_announcement():
    """Camera 3's first image port refused for want of a holder lock, its metadata port then makes the
    holder; announced again over it."""
    r = RegistryInput()
    r.announce_camera(3, hdr=False, fail_at=1)
    r.register(3)
    r.announce_camera(3, hdr=False, order=1)
    r.produce(1)
    r.read(0)
    return r


def old_metadata_destroyed():
    """Camera 3 registered, its image TBM taken over, the camera announced again, then the old metadata
    TBM destroyed: the old client's holder must not keep it."""
    r = RegistryInput()
    r.announce_camera(3, hdr=False)
    r.produce(0)
    r.register(3)
    r.destroy_camera(0, ports=0b01)
    r.announce_camera(3, hdr=False)
    r.destroy_camera(0, ports=0b10)
    r.read(0)
    r.register(3)
    r.produce(1)
    r.read(1, frame=0)
    return r


def metadata_first_reannouncement():
    """HDR camera 5 announced again metadata first while its deferred holder sits in the slot: every new
    TBM goes to the new holder; then the old ports are torn down."""
    r = RegistryInput()
    r.announce_camera(5, hdr=True)
    r.register(5)
    r.destroy_camera(0, ports=0b001)
    r.announce_camera(5, hdr=True, order=4)
    r.register(5)
    r.produce(1)
    r.read(1)
    r.destroy_camera(0, ports=0b110, chosen=2)
    r.read(0)
    r.unregister(0)
    return r


def merged_raw_any_order():
    """Merged RAW scene: camera 1 announced, registered, both RAW TBMs taken over, announced again
    short RAW first with a lock failing at an announcement that makes no holder."""
    r = RegistryInput()
    r.scene_mode(merged=True)
    r.announce_camera(1, hdr=True, merged=True, for_hdr=True)
    r.register(1)
    r.destroy_camera(0, ports=0b011, order=1, chosen=2)
    r.announce_camera(1, hdr=True, merged=True, order=2, fail_at=3, target_id=2)
    r.register(1)
    r.read(0)
    r.read(1)
    r.unregister(1)
    r.destroy_camera(1, ports=0b111, order=5, chosen=3)
    return r


REGISTRY_SEEDS = [("refused-reannouncement", refused_reannouncement),
                  ("refused-first-announcement", refused_first_announcement),
                  ("old-metadata-destroyed", old_metadata_destroyed),
                  ("metadata-first-reannouncement", metadata_first_reannouncement),
                  ("merged-raw-any-order", merged_raw_any_order)]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target in TARGETS:
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, length, byte in SHAPES:
            rng = random.Random(f"{target}-{name}")
            data = bytes(byte(rng, i) for i in range(length))
            with open(os.path.join(root, target, f"seed-{name}"), "wb") as out:
                out.write(data)
    for name, make in REGISTRY_SEEDS:
        with open(os.path.join(root, "fuzz_registry", f"seed-{name}"), "wb") as out:
            out.write(make().data())

if __name__ == "__main__":
    main()
