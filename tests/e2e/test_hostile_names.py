#!/usr/bin/env python3
"""Hostile bytes in a song title and in a file name: escape sequences, C1
controls, BEL, invalid UTF-8 and characters a terminal draws two columns
wide. The title shows as code page 437 glyphs, one column a byte; the name
as the characters its UTF-8 forms, "?" for a control and for a wide one,
and a code page 437 glyph for a byte that is no UTF-8. The terminal
receives no control sequence but the renderer's own."""

import os
import re
import unittest

import scenarios
import screens
from quillfern_e2e import (PATHS, Tmux, WorkDir, glyphs, main, make_module, name_text,
                           read_bytes, expected_swap, require_built, run_on_pty,
                           program_env)

# An OSC that retitles the window, a clear screen, a C1 CSI asking for a
# cursor report, a full reset and a C1 DCS: 20 bytes, the whole title.
HOSTILE_TITLE = b"\x1b]0;pwned\x07" + b"\x1b[2J" + b"\x9b6n" + b"\x1bc" + b"\x90"

# Two CJK characters (the first holds 0x9B in its UTF-8), an SGR, a BEL and
# a lone 0x9B that is not UTF-8 at all.
HOSTILE_NAME = "曲".encode() + b"\x1b[31m\x07\x9b2J" + "歌".encode() + b".MOD"

# The renderer's whole vocabulary: cursor up/down/column, erase line, cursor
# shown/hidden and colours.
_RENDERER_CSI = re.compile(rb"\x1b\[(?:\d+[ABG]|2K|\?25[hl]|[\d;]*m)")
_ALLOWED_SGR = {0} | set(range(30, 38)) | set(range(40, 48)) | set(range(90, 98))


def foreign_sequences(output):
    """Everything in the bytes a terminal would act on that the renderer
    does not send: (offset, bytes) pairs. Also returns the BEL count."""
    problems = []
    bells = 0
    try:
        text = output.decode("utf-8")
    except UnicodeDecodeError as error:
        return [(error.start, output[error.start:error.start + 8])], 0
    position = 0
    data = text.encode("utf-8")
    while position < len(data):
        byte = data[position]
        if byte == 0x1B:
            match = _RENDERER_CSI.match(data, position)
            if match is None:
                problems.append((position, data[position:position + 12]))
                position += 1
                continue
            sequence = match.group(0)
            if sequence.endswith(b"m"):
                numbers = [int(n) if n else 0 for n in sequence[2:-1].split(b";")]
                if not set(numbers) <= _ALLOWED_SGR:
                    problems.append((position, sequence))
            position = match.end()
            continue
        if byte == 0x07:
            bells += 1
        elif byte < 0x20 and byte not in (0x0D, 0x0A) or byte == 0x7F:
            problems.append((position, data[position:position + 4]))
        position += 1
    # C1 controls arrive as UTF-8 code points U+0080..U+009F.
    for index, ch in enumerate(text):
        if 0x80 <= ord(ch) <= 0x9F:
            problems.append((index, ch.encode("utf-8")))
    return problems, bells


class HostileNames(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)
        self.work = WorkDir(self)
        self.name = HOSTILE_NAME
        self.path = os.path.join(os.fsencode(self.work.path), self.name)
        self.original = make_module(os.fsdecode(self.path), patterns=4, sample_bytes=5000,
                                    title=HOSTILE_TITLE)

    def expected_screen(self, destination):
        return screens.work_screen(name_text(self.path), destination, glyphs(HOSTILE_TITLE),
                                   "31 samples", 4, (1, 2), 3, screens.COMPLETED)

    def test_screen_shows_glyphs_and_keeps_the_frame(self):
        env = scenarios.shell_env()
        env["QLF_NAME"] = os.fsdecode(self.name)
        tmux = Tmux(self, 80, 25, env=env, cwd=self.work.path)
        command = 'quillfern "$QLF_NAME" out 1 2'
        tmux.run(command)
        final = screens.completed_after(screens.BANNER + [""], self.expected_screen("OUT.MOD"))
        screen = scenarios.wait_for_view(self, tmux, [Tmux.PROMPT + command], final,
                                         "the hostile run", prompt=Tmux.PROMPT.rstrip())
        # The wide characters went in as one "?" each; the frame and its
        # shadow stand where they always do.
        for row in range(2, 22):
            self.assertEqual(screen.cell(row, 79).ch, "█", f"row {row}, column 79\n"
                             + screen.dump())
        for row in range(6, 18):
            self.assertIn(screen.cell(row, 77).ch, "│┐┘", f"row {row}, column 77\n"
                          + screen.dump())
        self.assertNotEqual(tmux.display("#{pane_title}"), "pwned",
                            "the title's OSC retitled the pane")
        self.assertEqual(read_bytes(self.work / "OUT.MOD"), expected_swap(self.original, 1, 2))

    def test_terminal_receives_only_the_renderers_sequences(self):
        env = program_env(self, term="xterm")
        # In place, so the hostile path goes out in the question too;
        # Enter agrees.
        run = run_on_pty(self, [os.fsencode(PATHS.quillfern), self.name, b"1", b"2"],
                         keys=b"\r", cwd=self.work.path, env=env)
        self.assertEqual(run.status, 0, run.output[-300:])
        problems, bells = foreign_sequences(run.output)
        self.assertEqual(problems, [], "bytes the terminal would act on")
        # No sound device: a signal is one BEL. The question sounds the
        # warning, the completion the success signal; nothing else rings.
        self.assertEqual(bells, 2)
        text = run.output.decode("utf-8")
        self.assertIn("Song Title : " + glyphs(HOSTILE_TITLE), text)
        self.assertIn("Overwrite " + name_text(self.path) + " (Y/n) ?", text)
        self.assertEqual(read_bytes(self.path), expected_swap(self.original, 1, 2))


if __name__ == "__main__":
    main()
