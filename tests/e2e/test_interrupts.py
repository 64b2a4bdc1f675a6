#!/usr/bin/env python3
"""Ctrl-C at a question and in the middle of the copy: the run ends by
SIGINT (the shell shows status 130), the terminal is as usable as before (the same settings, echo
and canonical input on, the cursor shown, default colours), no work file
and no partial output stays, and the input is untouched.

The run works in a directory served by the faulty file system of
tests/faults, which holds its write to the work file in the middle of the
sample data: the key comes while it waits there, so it lands in the middle
of the copy however fast or slow the machine.

In an interactive bash: a loop of runs stops at the first Ctrl-C, since the
run ends by the signal itself; a run in the background that needs no answer
finishes without touching the terminal's settings, and one that needs an
answer stops for input and goes on when brought to the foreground."""

import os
import unittest

import scenarios
from quillfern_e2e import (PATHS, HeldDirectory, Tmux, WorkDir, digest, example_module,
                           expected_swap, main, make_module, read_bytes, require_built, work_files)


class Interrupts(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)
        self.work = WorkDir(self)

    def start_shell(self):
        tmux = Tmux(self, 80, 25, env=scenarios.shell_env(), cwd=self.work.path)
        # The settings the shell gave the terminal, to compare afterwards.
        tmux.run_and_wait("stty -g > stty-before.txt")
        return tmux

    def check_terminal_usable(self, tmux):
        self.assertEqual(scenarios.last_status(tmux), 130, "exit status after Ctrl-C")
        tmux.run_and_wait("stty -g > stty-after.txt; stty -a > stty-a.txt")
        with open(self.work / "stty-before.txt") as before, \
                open(self.work / "stty-after.txt") as after:
            self.assertEqual(after.read(), before.read(), "the terminal's settings")
        with open(self.work / "stty-a.txt") as listing:
            flags = listing.read().replace(";", " ").split()
        for flag in ("echo", "icanon", "icrnl", "ixon", "isig"):
            self.assertIn(flag, flags, f"{flag} is on")
            self.assertNotIn("-" + flag, flags, f"{flag} is on")
        self.assertEqual(tmux.display("#{cursor_flag}"), "1", "the cursor is shown")
        tmux.run("echo colour-check")
        screen = tmux.wait_for(lambda s: "colour-check" in s.lines(), "the echoed line")
        row = screen.lines().index("colour-check") + 1
        for col in range(1, 13):
            cell = screen.cell(row, col)
            self.assertEqual((cell.fg, cell.bg), (None, None),
                             f"column {col} of the shell's next line keeps the run's colours")

    def test_ctrl_c_at_a_question(self):
        scenario = scenarios.in_place_answered_with_enter(self.work)
        source = self.work / "FERNTUNE.MOD"
        original = example_module()
        tmux = self.start_shell()
        tmux.run(scenario.command)
        scenarios.wait_for_view(self, tmux, [Tmux.PROMPT + scenario.command],
                                scenario.questions[0].transcript, "the question")
        tmux.keys("C-c")
        tmux.wait_for_prompt()
        self.check_terminal_usable(tmux)
        self.assertEqual(work_files(self.work.path), [])
        self.assertEqual(read_bytes(source), original, "the input is untouched")

    def test_ctrl_c_during_the_copy(self):
        # Every pattern stored, and samples in several chunks; the write a
        # megabyte into the samples waits.
        samples_start = 1084 + 128 * 1024
        held = HeldDirectory(self, self.work, "mods",
                             ["--hold-write", f"Qlf Fern.NST:{samples_start + (1 << 20)}"])
        source = os.path.join(held.backing, "BIG.MOD")
        original = make_module(source, patterns=128, sample_bytes=2000000)
        tmux = self.start_shell()
        tmux.run("quillfern mods/big mods/out 1 2")
        held.await_hold(self, "its write a megabyte into the samples")
        tmux.keys("C-c")
        screen = tmux.wait_for_prompt()
        self.assertIsNone(screen.find("Track Swapping Completed"),
                          "the copy finished before the interrupt:\n" + screen.dump())
        self.check_terminal_usable(tmux)
        self.assertEqual(work_files(held.path), [], "the work file stays")
        self.assertFalse(os.path.exists(held / "OUT.MOD"), "a partial output stays")
        self.assertEqual(digest(read_bytes(source)), digest(original), "the input is untouched")


class ShellJobs(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)
        self.work = WorkDir(self)
        self.tmux = Tmux(self, 80, 25, env=scenarios.shell_env(), cwd=self.work.path)
        self.tmux.run("exec bash --norc --noprofile -i")
        self.run_in_bash("PS1='$ '; stty -g > stty-before.txt")

    def run_in_bash(self, command):
        Tmux._count += 1
        marker = f"bash-done-{Tmux._count}"
        self.tmux.run(f"{command}; echo {marker}")
        return self.tmux.wait_for(lambda s: marker in s.lines(), f"the end of {command!r}")

    def bash_value(self, command):
        Tmux._count += 1
        marker = f"bash-value-{Tmux._count}"
        self.tmux.run(f"echo {marker}=$({command})")
        screen = self.tmux.wait_for(lambda s: any(l.startswith(marker + "=") for l in s.lines()),
                                    f"the output of {command!r}")
        return [l for l in screen.lines() if l.startswith(marker + "=")][0][len(marker) + 1:]

    def check_stty_unchanged(self, name):
        self.run_in_bash(f"stty -g > {name}")
        with open(self.work / "stty-before.txt") as before, open(self.work / name) as now:
            self.assertEqual(now.read(), before.read(), f"the terminal's settings ({name})")

    def back_at_prompt(self):
        def prompt(screen):
            row, col = screen.cursor
            return (self.tmux.foreground() == "bash" and screen.text(row) == "$"
                    and col == 3)
        return self.tmux.wait_for(prompt, "bash's prompt")

    def test_a_loop_of_runs_stops_at_the_first_ctrl_c(self):
        originals = {name: make_module(self.work / f"{name.upper()}.MOD") for name in "ab"}
        self.tmux.run('for f in a b; do quillfern $f 1 2; echo "went on after $f"; done')
        self.tmux.wait_for_text("A.MOD (Y/n) ?")
        self.tmux.keys("C-c")
        screen = self.back_at_prompt()
        self.assertIsNone(screen.find("went on after"), screen.dump())
        self.assertIsNone(screen.find("B.MOD"), "the loop went on:\n" + screen.dump())
        self.assertEqual(self.bash_value("echo x"), "x")
        self.check_stty_unchanged("stty-after.txt")
        for name, original in originals.items():
            self.assertEqual(read_bytes(self.work / f"{name.upper()}.MOD"), original)
        self.assertEqual(work_files(self.work.path), [])

    def test_a_background_run_without_questions_finishes_and_leaves_the_terminal_alone(self):
        original = make_module(self.work / "SONG.MOD")
        screen = self.run_in_bash("quillfern song new 1 2 > log.txt & wait $!; "
                                  "echo background-status-$?")
        self.assertIn("background-status-0", screen.lines(), screen.dump())
        with open(self.work / "log.txt") as log:
            self.assertIn("Track Swapping Completed", log.read())
        self.assertEqual(read_bytes(self.work / "NEW.MOD"), expected_swap(original, 1, 2))
        self.check_stty_unchanged("stty-after.txt")

    def test_a_background_run_drawing_on_the_terminal_finishes_too(self):
        original = make_module(self.work / "SONG.MOD")
        # Its screen goes to the terminal, but it never asks the terminal
        # where the cursor stands: the answer would go to the shell.
        screen = self.run_in_bash("quillfern song new 1 2 & wait $!; "
                                  "echo background-status-$?")
        self.assertIn("background-status-0", screen.lines(), screen.dump())
        self.assertEqual(read_bytes(self.work / "NEW.MOD"), expected_swap(original, 1, 2))
        # Nothing was left in the shell's input.
        self.assertEqual(self.bash_value("echo x"), "x")
        self.check_stty_unchanged("stty-after.txt")

    def test_a_background_run_with_a_question_stops_and_goes_on_in_the_foreground(self):
        original = make_module(self.work / "SONG.MOD")
        self.tmux.run("quillfern song 1 2 > log.txt &")
        # The question is shown on the terminal before the job stops for
        # its answer; bash tells of the stop at its next prompt.
        self.tmux.wait_for_text("SONG.MOD (Y/n) ?")
        self.tmux.keys("Enter")
        self.tmux.wait_for(lambda s: any("Stopped" in l for l in s.lines()), "the job's stop")
        self.check_stty_unchanged("stty-stopped.txt")
        self.assertEqual(read_bytes(self.work / "SONG.MOD"), original)
        self.tmux.run("fg")
        self.tmux.wait_for(lambda s: self.tmux.foreground() == "quillfern", "the job in front")
        # The keys are raw again: Enter answers at once, without a line.
        self.tmux.keys("Enter")
        self.back_at_prompt()
        self.assertEqual(self.bash_value("echo $?"), "0")
        with open(self.work / "log.txt") as log:
            self.assertIn("Track Swapping Completed", log.read())
        self.assertEqual(read_bytes(self.work / "SONG.MOD"), expected_swap(original, 1, 2))
        self.assertEqual(work_files(self.work.path), [])
        self.check_stty_unchanged("stty-after.txt")


if __name__ == "__main__":
    main()
