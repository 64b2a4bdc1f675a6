"""The states of the work screen as the program drew them, one for each of
its writes to the terminal, from the log that the tests' one preload
(tests/faults/file_faults) keeps.

The writes are replayed on a small terminal that knows exactly the bytes
the renderer sends (text, CR, LF, BEL, and the CSI sequences for cursor
moves, line erases, colours and the cursor's visibility): anything else
fails the test. It has no bottom edge, since the renderer moves only
relative to where it started, except after a window change."""

import codecs
import re
from dataclasses import dataclass

from quillfern_e2e import _apply_sgr

_STATUS = re.compile(r"(MOD Header Copied|Current Pattern : +\d+|Copying Samples) +(\d+) % "
                     r"Completed")
_COMPLETED = "Track Swapping Completed"
_BAR = "■"
_SEQUENCE = re.compile(r"\x1b\[(\??)([0-9;]*)([A-Za-z])")
_UNFINISHED = re.compile(r"\x1b(\[\??[0-9;]*)?")


@dataclass(frozen=True)
class DrawnState:
    seconds: float  # when it was drawn, on the monotonic clock
    stage: str  # "MOD Header Copied", "Current Pattern : N", "Copying Samples", "completed"
    percent: int  # the per cent shown; 100 for the completion line
    done_cells: int  # yellow cells of the progress bar


def read_write_log(path):
    """[(seconds, bytes)] for every write to the terminal, in order."""
    with open(path, "rb") as log:
        data = log.read()
    writes = []
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        nanoseconds, length = (int(n) for n in data[at:end].split())
        writes.append((nanoseconds / 1e9, data[end + 1:end + 1 + length]))
        at = end + 1 + length
    return writes


class _Terminal:
    def __init__(self, width=80, height=25):
        self.width, self.height = width, height
        self.lines = [[]]
        self.row = self.col = 0
        self.fg = self.bg = None
        self.decoder = codecs.getincrementaldecoder("utf-8")()
        self.rest = ""  # a sequence that a write left unfinished

    def _cell(self, row, col):
        while len(self.lines) <= row:
            self.lines.append([])
        line = self.lines[row]
        while len(line) <= col:
            line.append((" ", None, None))
        return line

    def feed(self, data):
        text = self.rest + self.decoder.decode(data)
        self.rest = ""
        at = 0
        while at < len(text):
            ch = text[at]
            if ch == "\x1b":
                match = _SEQUENCE.match(text, at)
                if match is None and _UNFINISHED.fullmatch(text, at):
                    self.rest = text[at:]
                    return
                if match is None:
                    raise AssertionError(f"an unknown sequence on the terminal: {text[at:at + 12]!r}")
                self._sequence(*match.groups())
                at = match.end()
                continue
            if ch == "\r":
                self.col = 0
            elif ch == "\n":
                self.row += 1
                self._cell(self.row, 0)
            elif ch == "\a":
                pass
            elif ch < " ":
                raise AssertionError(f"a control byte on the terminal: {ch!r}")
            else:
                line = self._cell(self.row, self.col)
                line[self.col] = (ch, self.fg, self.bg)
                self.col = min(self.col + 1, self.width - 1)
            at += 1

    def _sequence(self, private, params, final):
        numbers = [int(p) if p else 0 for p in params.split(";")] if params else []
        count = max(1, numbers[0]) if numbers else 1
        if private:
            if final not in "hl":
                raise AssertionError(f"an unknown private sequence ?{params}{final}")
        elif final == "A":
            self.row = max(0, self.row - count)
        elif final == "B":
            self.row += count
        elif final == "G":
            self.col = count - 1
        elif final == "H":
            top = max(0, len(self.lines) - self.height)
            self.row = top + count - 1
            self.col = (numbers[1] if len(numbers) > 1 else 1) - 1
        elif final == "K":
            self._cell(self.row, 0)
            self.lines[self.row] = []
        elif final == "m":
            self.fg, self.bg = _apply_sgr(params, self.fg, self.bg)
        else:
            raise AssertionError(f"an unknown sequence CSI {params}{final}")

    def text(self, row):
        return "".join(ch for ch, _, _ in self.lines[row]).rstrip()

    def state(self):
        """(stage, percent, done cells) of the status line and the bar
        above it, or None before the work screen."""
        for row in range(len(self.lines) - 1, 0, -1):
            status = self.text(row)
            match = _STATUS.search(status)
            if match is None and _COMPLETED not in status:
                continue
            done = sum(1 for ch, fg, _ in self.lines[row - 1] if ch == _BAR and fg == 14)
            if match is None:
                return "completed", 100, done
            stage = match.group(1)
            return stage, int(match.group(2)), done
        return None


def drawn_states(path):
    """Every state of the status line and the bar that a write drew, with
    the time of that write; a write that changed neither adds none."""
    terminal = _Terminal()
    states = []
    for seconds, data in read_write_log(path):
        terminal.feed(data)
        state = terminal.state()
        if state is None:
            continue
        if not states or (states[-1].stage, states[-1].percent, states[-1].done_cells) != state:
            states.append(DrawnState(seconds, *state))
    return states
