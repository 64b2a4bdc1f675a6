#!/usr/bin/env python3
"""The tones as the sound card would get them: an ALSA configuration of the
test's own makes the default device a `file` plugin over `null`, which
writes every sample the program plays into a file. The program's output is
not a console (a pipe here), so it takes the ALSA path; it opens the device
as signed 16-bit mono at 44,100 Hz, native byte order.

A tick is 1/18.2 s. Success: 2300 Hz for 1.5 ticks (82 ms), then 2800 Hz
for 1.5 ticks. Error: 2000 Hz for 1.3 ticks (71 ms), then 2500 Hz for one
tick (55 ms). Only libasound2 is needed: `file` and `null` are built into
it, and this configuration does not read ALSA's own files."""

import ctypes.util
import os
import struct
import subprocess
import sys
import unittest

from quillfern_e2e import PATHS, WorkDir, example_module, main, require_built

RATE = 44100
TICK = 1 / 18.2


def alsa_config(path, samples_file):
    with open(path, "w") as config:
        config.write(f"""pcm.!default {{
    type file
    slave.pcm {{ type null }}
    file "{samples_file}"
    format "raw"
}}
""")


def read_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    order = "<" if sys.byteorder == "little" else ">"
    return list(struct.unpack(f"{order}{len(data) // 2}h", data[:len(data) // 2 * 2]))


def half_periods(samples):
    """Lengths of the runs of samples on one side of zero, in order."""
    runs = []
    count = 0
    sign = None
    for sample in samples:
        here = sample > 0
        if sign is None or here == sign:
            count += 1
        else:
            runs.append(count)
            count = 1
        sign = here
    if count:
        runs.append(count)
    return runs


def split_tones(samples, low_hertz, high_hertz):
    """The signal's two tones as (hertz, seconds) each: the first tone ends
    where the half periods become those of the second, higher one."""
    runs = half_periods(samples)
    threshold = (RATE / (2 * low_hertz) + RATE / (2 * high_hertz)) / 2
    boundary = next((i for i, run in enumerate(runs) if run < threshold), len(runs))
    tones = []
    for part in (runs[:boundary], runs[boundary:]):
        length = sum(part)
        # Whole half periods only: the last run may be cut by the tone's end.
        whole = part[:-1] if len(part) > 1 else part
        hertz = RATE * len(whole) / (2 * sum(whole)) if whole else 0
        tones.append((hertz, length / RATE))
    return tones


class AlsaTones(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern)
        if ctypes.util.find_library("asound") is None:
            raise AssertionError("libasound.so.2 is needed: install the Debian package "
                                 "'libasound2' (scripts/setup.sh --tests)")
        self.work = WorkDir(self)

    def run_with_file_device(self, args):
        samples_file = self.work / "samples.raw"
        config = self.work / "asound.conf"
        alsa_config(config, samples_file)
        env = {"PATH": "/usr/bin:/bin", "ALSA_CONFIG_PATH": config, "LC_ALL": "C.UTF-8"}
        result = subprocess.run([PATHS.quillfern] + args, cwd=self.work.path, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.stderr, b"", "the run printed on stderr")
        self.assertNotIn(b"\x07", result.stdout, "a BEL went out as well as the sound")
        self.assertTrue(os.path.exists(samples_file), "the default device was never opened")
        return result, read_samples(samples_file)

    def check_signal(self, samples, first, second):
        self.assertTrue(samples, "no samples were played")
        self.assertEqual(set(samples) - {8000, -8000}, set(),
                         "a square wave at the speaker's level, no silence in between")
        tones = split_tones(samples, first[0], second[0])
        for (hertz, seconds), (want_hertz, want_ticks) in zip(tones, (first, second)):
            with self.subTest(tone=want_hertz):
                self.assertAlmostEqual(hertz, want_hertz, delta=want_hertz * 0.02)
                self.assertAlmostEqual(seconds, want_ticks * TICK, delta=0.002)

    def test_success_signal(self):
        with open(self.work / "FERNTUNE.MOD", "wb") as f:
            f.write(example_module())
        result, samples = self.run_with_file_device(["FERNTUNE", "OUT", "1", "2"])
        self.assertEqual(result.returncode, 0, result.stdout[-400:])
        self.assertIn(b"Track Swapping Completed", result.stdout)
        self.check_signal(samples, (2300, 1.5), (2800, 1.5))

    def test_error_signal(self):
        result, samples = self.run_with_file_device(["/?"])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage : QUILFERN", result.stdout)
        self.check_signal(samples, (2000, 1.3), (2500, 1.0))


if __name__ == "__main__":
    main()
