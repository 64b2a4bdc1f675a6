#!/usr/bin/env python3
"""Colours as a Linux user expects them, in tmux: NO_COLOR (set and not
empty) shows the same screens without a single colour, the progress bar
then telling by its glyphs how far the run got; on a light terminal every
cell the program wrote stands in its own colours, blanks included, and
the cells it never wrote keep the terminal's."""

import unittest

import scenarios
from quillfern_e2e import PATHS, Tmux, Transcript, WorkDir, main, require_built


def without_colours(transcript, bar_cells_done=70):
    """The same lines, no colour expected; the bar's cells still to do as
    shades."""
    lines = list(transcript.lines)
    for number, line in enumerate(lines):
        if line.startswith("  " + " │ " + "■"):
            cells = "■" * bar_cells_done + "░" * (70 - bar_cells_done)
            lines[number] = line[:5] + cells + line[75:]
    return Transcript(lines, transcript.prompt_row, [])


class Colours(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def play(self, make, env, light=False, transform=None):
        work = WorkDir(self)
        scenario = make(work)
        if transform:
            for question in scenario.questions:
                question.transcript = transform(question.transcript)
            scenario.final = transform(scenario.final)
        tmux = Tmux(self, 80, 25, env=dict(scenarios.shell_env(), **env), cwd=work.path)
        if light:
            # What a light terminal looks like to tmux: its own colours
            # dark on light. Cells the program draws keep theirs.
            tmux._tmux("set-option", "-g", "window-style", "fg=black,bg=white")
        return scenario, scenarios.play(self, tmux, scenario, [])

    def test_no_color_shows_the_screens_without_colour(self):
        cases = [(scenarios.in_place_answered_with_enter, 70),
                 (scenarios.disk_full, 18)]
        for make, done in cases:
            with self.subTest(scenario=make.__name__):
                _, screen = self.play(make, {"NO_COLOR": "1"},
                                      transform=lambda t: without_colours(t, done))
                for row in range(1, screen.height + 1):
                    for col in range(1, screen.width + 1):
                        cell = screen.cell(row, col)
                        self.assertEqual((cell.fg, cell.bg), (None, None),
                                         f"row {row} column {col} has a colour\n{screen.dump()}")

    def test_an_empty_no_color_keeps_the_colours(self):
        # The scenario's own colour checks hold.
        self.play(scenarios.in_place_answered_with_enter, {"NO_COLOR": ""})

    def test_on_a_light_terminal_written_cells_keep_their_own_colours(self):
        scenario, screen = self.play(scenarios.in_place_answered_with_enter, {}, light=True)
        # Every row but the shell's own (its prompt and the command typed).
        for row in range(1, screen.height + 1):
            text = screen.text(row)
            if text.startswith(Tmux.PROMPT.rstrip()):
                continue
            if not text:
                # An empty line: nothing written, the terminal's colours.
                for col in range(1, 81):
                    cell = screen.cell(row, col)
                    self.assertEqual((cell.fg, cell.bg), (None, None),
                                     f"row {row} column {col}\n{screen.dump()}")
                continue
            for col in range(1, len(text) + 1):
                cell = screen.cell(row, col)
                self.assertIsNotNone(cell.fg, f"row {row} column {col}\n{screen.dump()}")
                self.assertIsNotNone(cell.bg, f"row {row} column {col}\n{screen.dump()}")
            # Past a line of ordinary text nothing was written.
            if not any(block in text for block in "█▀▄"):
                cell = screen.cell(row, 80)
                self.assertEqual((cell.fg, cell.bg), (None, None),
                                 f"row {row} column 80\n{screen.dump()}")
        # The black of the work screen's margin and shadow stays black.
        work_row = screen.find("Source :")[0]
        for col in (1, 2, 80):
            cell = screen.cell(work_row, col)
            self.assertEqual(cell.bg, 0, f"column {col} of row {work_row}\n{screen.dump()}")


if __name__ == "__main__":
    main()
