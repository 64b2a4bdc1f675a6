"""Whole runs typed into a shell in tmux, and how each must go.

A scenario prepares its files, names the command line, the questions it
waits at (with the keys that answer them) and the screen it ends on. Every
scenario runs at every size of test_terminal_sizes.py's table.
"""

import os
from dataclasses import dataclass

import screens
from quillfern_e2e import (DEADLINE_SECONDS, PATHS, Tmux, check_colours, compare_lines,
                           example_module, expected_swap, make_module, read_bytes, terminal_view,
                           view_row_of)


@dataclass
class Question:
    transcript: object  # the model while the program waits
    question: str  # the question's last line, where the cursor waits after it
    keys: list  # tmux key names that answer it


@dataclass
class Scenario:
    name: str
    command: str
    questions: list
    final: object
    status: int
    check_files: object  # callable(test)


def in_place_answered_with_enter(work):
    source = work / "FERNTUNE.MOD"
    original = example_module()
    with open(source, "wb") as f:
        f.write(original)

    def check(test):
        test.assertEqual(work.names(), ["FERNTUNE.MOD"])
        test.assertEqual(read_bytes(source), expected_swap(original, 1, 2),
                         "the module replaced in place holds tracks 1 and 2 exchanged")
    question = f"Overwrite {source} (Y/n) ? "
    return Scenario("in place, Enter", "quillfern ferntune 1 2",
                    [Question(screens.in_place_question(source), question, ["Enter"])],
                    screens.in_place_completed(source, (1, 2)), 0, check)


def in_place_refused_with_n(work):
    source = work / "FERNTUNE.MOD"
    original = example_module()
    with open(source, "wb") as f:
        f.write(original)

    def check(test):
        test.assertEqual(work.names(), ["FERNTUNE.MOD"])
        test.assertEqual(read_bytes(source), original, "a refused run leaves its input alone")
    question = f"Overwrite {source} (Y/n) ? "
    return Scenario("in place, N", "quillfern FernTune.mod 2 4",
                    [Question(screens.in_place_question(source), question, ["n"])],
                    screens.in_place_refused(source), 1, check)


def startrekker_after_wrong_key(work):
    source = work / "FLT.MOD"
    original = make_module(source, patterns=3, sample_bytes=3000, tag="FLT4")
    ask = screens.STARTREKKER_QUESTION[1]

    def check(test):
        test.assertEqual(work.names(), ["FLT.MOD", "NEW.MOD"])
        test.assertEqual(read_bytes(source), original)
        test.assertEqual(read_bytes(work / "NEW.MOD"), expected_swap(original, 4, 1),
                         "the answer 3 reads the module as 31 samples")
    return Scenario(
        "Startrekker, x then 3", "quillfern flt new 4 1",
        [Question(screens.startrekker_question("FLT4", []), ask, ["x"]),
         Question(screens.startrekker_question("FLT4", ["x"]), ask, ["3"])],
        screens.startrekker_completed("FLT4", ["x", "3"], source, "NEW.MOD", 3, (4, 1)), 0,
        check)


def keys_typed_ahead(work):
    """"3y" typed at once at the first question: 3 answers the Startrekker
    question, asked first as every question about the input is, and the y,
    kept as the DOS keyboard buffer kept it, answers the question about
    replacing the input that comes next."""
    source = work / "FLT.MOD"
    original = make_module(source, patterns=3, sample_bytes=3000, tag="FLT4")
    question = f"Overwrite {source} (Y/n) ? "
    ask = screens.STARTREKKER_QUESTION[1]

    def check(test):
        test.assertEqual(work.names(), ["FLT.MOD"])
        test.assertEqual(read_bytes(source), expected_swap(original, 1, 2),
                         "the 3 typed ahead reads the module as 31 samples")
    return Scenario(
        "Startrekker and in place, 3y typed at once", "quillfern flt 1 2",
        [Question(screens.startrekker_question("FLT4", []), ask, ["3y"])],
        screens.startrekker_completed("FLT4", ["3"], source, source, 3, (1, 2),
                                      [question + "y"]), 0, check)


def typed_directories_as_on_disk(work):
    """Directories typed in another case of letters than they have on disk:
    the work screen names the input and the output as the program opens
    and writes them, each directory as it is spelled on disk."""
    os.makedirs(work / "examples")
    os.makedirs(work / "build")
    source = os.path.join(work / "examples", "FERNTUNE.MOD")
    original = example_module()
    with open(source, "wb") as module:
        module.write(original)

    def check(test):
        test.assertEqual(read_bytes(os.path.join(work / "build", "SWAPPED.MOD")),
                         expected_swap(original, 1, 2))
        test.assertEqual(read_bytes(source), original)
    return Scenario("typed directories", "quillfern EXAMPLES/ferntune Build/swapped 1 2", [],
                    screens.new_output_completed("examples/FERNTUNE.MOD", "build/SWAPPED.MOD",
                                                 (1, 2)), 0, check)


def usage_screen(work):
    def check(test):
        test.assertEqual(work.names(), [])
    return Scenario("usage", "quillfern /?", [], screens.usage_screen(), 0, check)


def disk_full(work):
    source = work / "FERNTUNE.MOD"
    original = example_module()
    with open(source, "wb") as f:
        f.write(original)

    def check(test):
        test.assertEqual(work.names(), ["FERNTUNE.MOD"],
                         "neither the work file nor a partial output stays")
        test.assertEqual(read_bytes(source), original)
    # 16 blocks of 512 bytes: the header and the five patterns fit, the
    # sample data does not. The run stops in the copy's trap window.
    status = "Current Pattern : 4     26 % Completed"
    final = screens.trapped_failure(source, "OUT.MOD", (1, 2), status, 18,
                                    "Unexpected error: Disk Full. Program terminated.",
                                    (14, 7))
    return Scenario("disk full", "ulimit -f 16; quillfern ferntune out 1 2", [], final, 1,
                    check)


def shell_env():
    return {"PATH": os.path.dirname(os.path.abspath(PATHS.quillfern)) + ":/usr/bin:/bin",
            "TERM": "screen"}


def wait_for_view(test, tmux, earlier, transcript, what, prompt=None, deadline=None):
    """Polls until the screen shows the expected view, then checks its
    colours; on a timeout, fails with the rows that differ."""
    expected = None
    last = None

    def shows_view(screen):
        nonlocal expected, last
        last = screen
        expected = terminal_view(earlier, transcript, screen.height, prompt)
        if screen.lines() != expected:
            return False
        return prompt is None or tmux.foreground() == "sh"
    try:
        screen = tmux.wait_for(shows_view, what, deadline or DEADLINE_SECONDS)
    except AssertionError:
        compare_lines(test, last.lines(), expected, what, last)
        raise
    check_colours(test, screen, earlier, transcript, what, prompt)
    return screen


def last_status(tmux):
    value = tmux.shell_value("echo $?")
    return int(value)


def play(test, tmux, scenario, earlier, on_end=None):
    """Types the scenario's command, answers its questions and checks every
    screen on the way; returns the final screen. `on_end(earlier)` runs
    once the final screen is checked, before anything more is typed."""
    tmux.run(scenario.command)
    earlier = earlier + [Tmux.PROMPT + scenario.command]
    for number, question in enumerate(scenario.questions, 1):
        what = f"{scenario.name}: question {number}"
        screen = wait_for_view(test, tmux, earlier, question.transcript, what)
        line = _question_line(question)
        row = view_row_of(earlier, question.transcript, screen.height, line)
        test.assertTrue(screen.cursor_visible, f"{what}: the cursor is hidden at a question")
        test.assertEqual(screen.cursor, (row, len(question.question) + 1),
                         f"{what}: the cursor waits after the question")
        tmux.keys(*question.keys)
    screen = wait_for_view(test, tmux, earlier, scenario.final, f"{scenario.name}: the end",
                           prompt=Tmux.PROMPT.rstrip())
    test.assertTrue(screen.cursor_visible, f"{scenario.name}: the cursor is hidden after the run")
    if on_end is not None:
        on_end(earlier)
    test.assertEqual(last_status(tmux), scenario.status, f"{scenario.name}: exit status")
    scenario.check_files(test)
    return screen


def _question_line(question):
    """The transcript line holding the question the cursor waits after: the
    last line that is its text."""
    lines = question.transcript.lines
    wanted = question.question.rstrip()
    for number in range(len(lines), 0, -1):
        if lines[number - 1].rstrip() == wanted:
            return number
    raise ValueError(f"the question {wanted!r} is not in its transcript")


def early_lines(tmux):
    """Prints two lines before the program starts and returns the shell's
    lines so far, which the run must leave as they are."""
    command = "echo early-1; echo early-2"
    tmux.run(command)
    tmux.wait_for(lambda s: s.lines()[:4] == [Tmux.PROMPT + command, "early-1", "early-2",
                                              Tmux.PROMPT.rstrip()], "the early lines")
    return [Tmux.PROMPT + command, "early-1", "early-2"]

