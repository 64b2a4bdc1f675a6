#!/usr/bin/env python3
"""Whole runs in tmux on disks that take their time: the screen tells where
the work stands. Every write the program makes to the terminal is recorded
(the tests' one preload, tests/faults/file_faults) and replayed, so each state it drew is counted,
whatever tmux showed in between.

On a module read at about 3 MB/s the sample copy is drawn in many states,
the per cent never going down, two states never more than 0.1 s of reading
apart; on devices of about 170 and 500 KB/s the screen leaves "MOD Header
Copied" before the first patterns are read, shows most pattern and chunk
states, and never stands behind the reading by more than a transfer and
the kernel's read-ahead: measured in the bytes the server had been asked
for when each state was drawn, which no load on the machine can stretch. With the output's sync held, the
screen shows the last report, 100 per cent and the full bar, until the
completion line replaces it.

The disks come from tests/faults' FUSE file system; without root, FUSE or
loop devices the tests are skipped with the reason."""

import os
import unittest

import fuse_disks
from drawn_states import drawn_states
from quillfern_e2e import (PATHS, Tmux, WorkDir, expected_swap, main, make_module, read_bytes,
                           require_built, work_files)
from scenarios import last_status, shell_env

# The slow disk: 300 microseconds a KiB, at most 3.4 MB/s.
MICROS_PER_KIB = 300
# A slow stick and a slower one: 6 and 2 ms a KiB, about 170 and 500 KB/s.
STICK_MICROS_PER_KIB = (6000, 2000)
CHUNK = 32767
PATTERN = 1024
HEADER = 1084
BYTES_PER_SECOND = 1024 * 1e6 / MICROS_PER_KIB
RUN_SECONDS = 60.0
COPYING = "Copying Samples"


class SlowDisks(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool, PATHS.file_faults)
        self.work = WorkDir(self)
        self.log = self.work / "writes.log"

    def tmux(self, cwd):
        env = shell_env()
        env["QLF_PRELOAD"] = PATHS.file_faults
        env["QUILLFERN_TERMINAL_LOG"] = self.log
        return Tmux(self, 80, 25, env=env, cwd=cwd)

    @staticmethod
    def recorded(command):
        """The command with the program's writes to the terminal recorded."""
        return 'LD_PRELOAD="$QLF_PRELOAD" ' + command

    def check_rising(self, states):
        """The per cent and the bar never go back, and the last state
        before the completion line is 100 % with the bar full."""
        for before, after in zip(states, states[1:]):
            self.assertLessEqual(before.percent, after.percent, f"{before} then {after}")
            self.assertLessEqual(before.done_cells, after.done_cells, f"{before} then {after}")
        self.assertEqual(states[-1].stage, "completed", states[-3:])
        self.assertEqual((states[-2].stage, states[-2].percent, states[-2].done_cells),
                         (COPYING, 100, 70))

    def test_a_module_read_slowly_moves_the_bar_all_along(self):
        module = make_module(self.work / "made.mod", patterns=8, sample_bytes=4_000_000)
        source = fuse_disks.slow_file(self, self.work, "SONG.MOD", module, MICROS_PER_KIB)
        tmux = self.tmux(self.work.path)
        tmux.run(self.recorded(f"quillfern '{source}' out 1 2"))
        tmux.wait_for_prompt(RUN_SECONDS)
        self.assertEqual(last_status(tmux), 0)
        self.assertEqual(read_bytes(self.work / "OUT.MOD"), expected_swap(module, 1, 2))

        states = drawn_states(self.log)
        self.check_rising(states)
        copying = [s for s in states if s.stage == COPYING]
        self.assertGreaterEqual(len(copying), 20, f"only these states of the copy: {copying}")
        # Two states drawn one after the other lie at most 0.1 s of reading
        # apart at the disk's highest speed: measured in the bytes that the
        # per cent shown tells, which no load on the machine can stretch.
        most = 0.1 * BYTES_PER_SECOND
        for before, after in zip(copying, copying[1:]):
            least_between = (after.percent - before.percent - 1) / 100 * len(module)
            self.assertLessEqual(
                least_between, most,
                f"{before} then {after}: more than 0.1 s of reading between them; the "
                f"states drawn {[(round(s.seconds - copying[0].seconds, 3), s.percent) for s in copying]}")

    def test_on_slow_sticks_the_screen_follows_every_transfer(self):
        patterns, chunks = 64, 20
        module = make_module(self.work / "made.mod", patterns=patterns, sample_bytes=chunks * CHUNK)
        for micros in STICK_MICROS_PER_KIB:
            with self.subTest(micros_per_kib=micros):
                self.follow_a_slow_stick(module, micros, patterns, chunks)

    def follow_a_slow_stick(self, module, micros, patterns, chunks):
        read_log = self.work / f"served-{micros}.log"
        source = fuse_disks.slow_file(self, self.work, "SONG.MOD", module, micros, read_log,
                                      label=f"stick-{micros}")
        if os.path.exists(self.log):
            os.remove(self.log)
        tmux = self.tmux(self.work.path)
        output = f"OUT{micros}.MOD"
        tmux.run(self.recorded(f"quillfern '{source}' {output[:-4]} 1 2"))
        tmux.wait_for_prompt(RUN_SECONDS)
        self.assertEqual(last_status(tmux), 0)
        self.assertEqual(read_bytes(self.work / output), expected_swap(module, 1, 2))

        states = drawn_states(self.log)
        self.check_rising(states)
        reads = fuse_disks.served_reads(read_log)
        read_ahead = fuse_disks.read_ahead_bytes(os.path.dirname(source))

        # What the server had been asked for by a moment: the kernel asks
        # as the program's reads go on, a read-ahead window at a time, and
        # the server may end a read a while later on a loaded machine.
        def served_by(seconds):
            return sum(count for asked, _, _, count in reads if asked <= seconds)
        shown = [(round(s.seconds - states[0].seconds, 3), s.stage, s.percent, served_by(s.seconds))
                 for s in states]
        first_pattern = next(s for s in states if s.stage.startswith("Current Pattern"))
        self.assertLessEqual(served_by(first_pattern.seconds), HEADER + PATTERN + read_ahead,
                             f"the first pattern's state came late: {shown}")
        pattern_states = {s.stage for s in states if s.stage.startswith("Current Pattern")}
        sample_states = {s.percent for s in states if s.stage == COPYING}
        if micros == STICK_MICROS_PER_KIB[0]:
            self.assertGreaterEqual(len(pattern_states), 8, f"of {patterns}: {shown}")
            self.assertGreaterEqual(len(sample_states), 16, f"of {chunks}: {shown}")
        # Between two states the server is asked for what one transfer reads
        # and what the kernel reads ahead of it: while a window is read, the
        # kernel asks for the next one too, so two windows may be asked for
        # in the time of one chunk.
        most = max(2 * CHUNK, 2 * read_ahead) + 64 * 1024
        for before, after in zip(states, states[1:]):
            between = served_by(after.seconds) - served_by(before.seconds)
            self.assertLessEqual(between, most, f"{before} then {after}: {shown}")

    def test_a_held_sync_shows_the_last_report_until_it_ends(self):
        module = make_module(self.work / "made.mod", patterns=8, sample_bytes=2_000_000)
        disk = fuse_disks.HeldWriteExt4(self, self.work, {"SONG.MOD": module})
        tmux = self.tmux(disk.root)
        # A failing test lets the disk go before tmux is closed.
        self.addCleanup(disk.release)
        tmux.run(self.recorded("quillfern song out 1 2"))
        tmux.wait_for(lambda screen: disk.held(), "the output's sync to be held", RUN_SECONDS)

        def shows_the_last_report(screen):
            status = screen.find("100 % Completed")
            if status is None or COPYING not in screen.text(status[0]):
                return False
            bar = [screen.cell(status[0] - 1, col) for col in range(6, 76)]
            return all(cell.ch == "■" and cell.fg == 14 for cell in bar)
        screen = tmux.wait_for(shows_the_last_report, "100 % and the full bar while the sync is held")
        self.assertIsNone(screen.find("Track Swapping Completed"), screen.dump())
        self.assertTrue(disk.held())
        self.assertFalse(os.path.exists(os.path.join(disk.root, "OUT.MOD")),
                         "the output stands under its name before its sync ended")
        self.assertEqual(len(work_files(disk.root)), 1)

        disk.release()
        tmux.wait_for_prompt(RUN_SECONDS)
        self.assertIsNotNone(tmux.screen().find("Track Swapping Completed"))
        self.assertEqual(last_status(tmux), 0)
        self.assertEqual(read_bytes(os.path.join(disk.root, "OUT.MOD")),
                         expected_swap(module, 1, 2))
        self.check_rising(drawn_states(self.log))


if __name__ == "__main__":
    main()
