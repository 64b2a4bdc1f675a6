#!/usr/bin/env python3
"""Whole runs typed into a shell in tmux, each scenario at every size of
one table: at 80x25 from the terminal's top, where every screen on the way
is compared row by row with the key cells' colours, the exit status and the
files the run leaves behind; and at 120x40 and the classic 80x24 after two
lines printed before the program started, where besides all that nothing
wraps, the earlier lines stay as they were, the bottom rows (row 25's
message too) are the ones shown when rows are short, and the prompt comes
below the output. Then the scrollback of 80x24 and a resize while the
program waits at a question."""

import re
import unittest
from dataclasses import dataclass

import scenarios
from quillfern_e2e import (PATHS, Tmux, WorkDir, compare_lines, expected_swap, main,
                           make_module, read_bytes, require_built, terminal_lines)


@dataclass
class Size:
    width: int
    height: int
    # Lines printed in the shell before the program starts, which must stay.
    earlier_lines: bool


SIZES = [Size(80, 25, False), Size(120, 40, True), Size(80, 24, True)]


class TerminalSizes(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def run_at_sizes(self, make):
        for size in SIZES:
            with self.subTest(size=f"{size.width}x{size.height}"):
                self.run_at(make, size)

    def run_at(self, make, size):
        work = WorkDir(self)
        scenario = make(work)
        tmux = Tmux(self, size.width, size.height, env=scenarios.shell_env(), cwd=work.path)
        if not size.earlier_lines:
            scenarios.play(self, tmux, scenario, [])
            return
        earlier = scenarios.early_lines(tmux)

        def earlier_lines_kept(earlier_and_command):
            # Above the output, in the scrollback when the terminal is
            # short, the shell's lines stand as they were.
            history = tmux.scrollback()
            self.assertEqual(history[:len(earlier_and_command)], earlier_and_command,
                             f"{scenario.name} at {size.width}x{size.height}: the earlier lines")
        scenarios.play(self, tmux, scenario, earlier, on_end=earlier_lines_kept)

    def test_swap_in_place_answered_with_enter(self):
        self.run_at_sizes(scenarios.in_place_answered_with_enter)

    def test_swap_in_place_refused_with_n(self):
        self.run_at_sizes(scenarios.in_place_refused_with_n)

    def test_startrekker_question_answered_after_a_wrong_key(self):
        self.run_at_sizes(scenarios.startrekker_after_wrong_key)

    def test_keys_typed_ahead_answer_the_next_question(self):
        self.run_at_sizes(scenarios.keys_typed_ahead)

    def test_usage_screen(self):
        self.run_at_sizes(scenarios.usage_screen)

    def test_typed_directories_show_as_on_disk(self):
        self.run_at_sizes(scenarios.typed_directories_as_on_disk)

    def test_keys_typed_after_the_last_answer_stay_for_the_shell(self):
        """"yabc" and Enter at once at the in-place question: y answers,
        and what the run does not need is read by the next program, here
        the four bytes that head takes after the run."""
        work = WorkDir(self)
        source = work / "SONG.MOD"
        original = make_module(source, patterns=2, sample_bytes=3000)
        tmux = Tmux(self, 80, 25, env=scenarios.shell_env(), cwd=work.path)
        tmux.run("quillfern song 1 2; head -c 4 | od -An -c")
        tmux.wait_for_text("(Y/n) ?")
        tmux.type("yabc")
        tmux.keys("Enter")
        left = re.compile(r"^\s*a\s+b\s+c\s+\\[rn]\s*$")
        tmux.wait_for(lambda screen: any(left.match(line) for line in screen.lines()),
                      "head reading abc and the Enter after the run")
        tmux.wait_for_prompt()
        screen = tmux.screen()
        self.assertIsNotNone(screen.find("Track Swapping Completed"), screen.dump())
        self.assertEqual(read_bytes(source), expected_swap(original, 1, 2))

    def test_disk_full_message_stays_visible(self):
        self.run_at_sizes(scenarios.disk_full)


class ScrollbackOn80x24(unittest.TestCase):
    """On a terminal of 24 rows the model's first row is never shown, but
    every row that scrolls up past it still reaches the scrollback as it
    was when it left, as on 80x25: the answer after a question, the banner
    of a run that asked nothing."""

    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def check_scrollback(self, make):
        work = WorkDir(self)
        scenario = make(work)
        tmux = Tmux(self, 80, 24, env=scenarios.shell_env(), cwd=work.path)
        earlier = scenarios.early_lines(tmux)

        def whole_scrollback(earlier_and_command):
            expected = terminal_lines(earlier_and_command, scenario.final, 24,
                                      Tmux.PROMPT.rstrip())
            compare_lines(self, tmux.scrollback(), expected,
                          f"{scenario.name} at 80x24: the scrollback")
        scenarios.play(self, tmux, scenario, earlier, on_end=whole_scrollback)

    def test_answer_to_a_question_reaches_the_scrollback(self):
        self.check_scrollback(scenarios.in_place_answered_with_enter)

    def test_banner_of_a_run_without_questions_reaches_the_scrollback(self):
        self.check_scrollback(scenarios.disk_full)


def contains_block(lines, block):
    """The row where `block` starts as consecutive lines, or None."""
    for start in range(len(lines) - len(block) + 1):
        if lines[start:start + len(block)] == block:
            return start + 1
    return None


class ResizeAtAQuestion(unittest.TestCase):
    """The window changes size while the program waits for an answer: the
    screen is drawn again for the new size, and the run ends as a run
    started at that size would."""

    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def start_at_question(self, width, height):
        work = WorkDir(self)
        scenario = scenarios.in_place_answered_with_enter(work)
        tmux = Tmux(self, width, height, env=scenarios.shell_env(), cwd=work.path)
        earlier = scenarios.early_lines(tmux)
        tmux.run(scenario.command)
        earlier.append(Tmux.PROMPT + scenario.command)
        question = scenario.questions[0]
        scenarios.wait_for_view(self, tmux, earlier, question.transcript,
                                f"the question at {width}x{height}")
        return tmux, scenario, earlier

    def test_shrinking_to_80x24_keeps_the_bottom_rows(self):
        tmux, scenario, earlier = self.start_at_question(80, 25)
        tmux.resize(80, 24)
        failures = []
        try:
            scenarios.wait_for_view(self, tmux, earlier, scenario.questions[0].transcript,
                                    "the question after shrinking to 80x24", deadline=3)
        except AssertionError as failure:
            failures.append(str(failure))
        tmux.keys("Enter")
        try:
            scenarios.wait_for_view(self, tmux, earlier, scenario.final,
                                    "the end after shrinking to 80x24",
                                    prompt=Tmux.PROMPT.rstrip())
        except AssertionError as failure:
            failures.append(str(failure))
        if failures:
            self.fail("\n\n".join(failures))

    def test_growing_to_120x40_shows_all_rows_once(self):
        tmux, scenario, earlier = self.start_at_question(80, 24)
        tmux.resize(120, 40)
        failures = []
        # The question's rows 2-25 (row 1 is blank) stand together, once.
        question_rows = [line.rstrip() for line in scenario.questions[0].transcript.lines[1:]]
        try:
            tmux.wait_for(lambda s: contains_block(s.lines(), question_rows) is not None,
                          "the question's rows after growing to 120x40", deadline=3)
        except AssertionError as failure:
            failures.append(str(failure))
        tmux.keys("Enter")
        # The final rows 1-23, row 24 blank and the prompt on row 25.
        final = scenario.final
        model = [line.rstrip() for line in final.lines[final.scrolled:]]
        model[final.prompt_row - 1] = Tmux.PROMPT.rstrip()
        try:
            screen = tmux.wait_for(
                lambda s: tmux.foreground() == "sh" and s.text(s.cursor[0]) == "$",
                "the prompt after the run")
            if contains_block(screen.lines(), model) is None:
                failures.append("after growing to 120x40 the final rows 1-23 and the "
                                "prompt below them do not stand together:\n" + screen.dump())
            history = tmux.scrollback()
            if history[:len(earlier)] != earlier:
                failures.append("after growing to 120x40 the lines before the output are "
                                f"{history[:len(earlier)]}, expected {earlier}")
        except AssertionError as failure:
            failures.append(str(failure))
        if failures:
            self.fail("\n\n".join(failures))


if __name__ == "__main__":
    main()
