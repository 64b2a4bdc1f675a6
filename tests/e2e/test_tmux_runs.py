#!/usr/bin/env python3
"""Whole runs in tmux at 80x25, typed into a shell: every screen on the way
compared row by row and the key cells' colours, the exit status, and the
files the run leaves behind."""

import unittest

import scenarios
from quillfern_e2e import PATHS, Tmux, WorkDir, main, require_built


class TmuxRuns(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def run_scenario(self, make):
        work = WorkDir(self)
        scenario = make(work)
        tmux = Tmux(self, 80, 25, env=scenarios.shell_env(), cwd=work.path)
        scenarios.play(self, tmux, scenario, [])

    def test_swap_in_place_answered_with_enter(self):
        self.run_scenario(scenarios.in_place_answered_with_enter)

    def test_swap_in_place_refused_with_n(self):
        self.run_scenario(scenarios.in_place_refused_with_n)

    def test_startrekker_question_answered_after_a_wrong_key(self):
        self.run_scenario(scenarios.startrekker_after_wrong_key)

    def test_keys_typed_ahead_answer_the_next_question(self):
        self.run_scenario(scenarios.keys_typed_ahead)

    def test_usage_screen(self):
        self.run_scenario(scenarios.usage_screen)

    def test_disk_full_in_a_trap_window(self):
        self.run_scenario(scenarios.disk_full)


if __name__ == "__main__":
    main()
