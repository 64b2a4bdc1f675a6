"""Shared pieces of the end-to-end runs of the built program.

The scripts next to this module run quillfern as a user would: in tmux, a
real terminal emulator whose screen is read back cell by cell with its
colours, on a pseudo-terminal whose every byte is recorded, and with its
output to files and pipes. Each script is one ctest test; cmake passes the
paths of the program and of the test tools on the command line.

Nothing here waits a fixed time to let the program catch up: every wait
polls for what the run must show, up to a deadline, and fails with what it
saw instead.
"""

import argparse
import fcntl
import hashlib
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
import unittest
from dataclasses import dataclass, field

# ---------------------------------------------------------------- settings


@dataclass
class Paths:
    quillfern: str = ""
    module_tool: str = ""
    file_faults: str = ""  # the tests' one preload
    fuse_faulty: str = ""  # empty when it was not built
    source_dir: str = ""


PATHS = Paths()

# How long any single wait may last before the run is declared stuck.
DEADLINE_SECONDS = 30.0
POLL_SECONDS = 0.02


def main():
    """Takes the paths cmake passes, then runs the script's test cases."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--quillfern", required=True)
    parser.add_argument("--module-tool", required=True)
    parser.add_argument("--file-faults", default="")
    parser.add_argument("--fuse-faulty", default="")
    parser.add_argument("--source-dir", required=True)
    known, rest = parser.parse_known_args()
    # Absolute, since the runs start in directories of their own.
    PATHS.quillfern = os.path.abspath(known.quillfern)
    PATHS.module_tool = os.path.abspath(known.module_tool)
    PATHS.file_faults = os.path.abspath(known.file_faults) if known.file_faults else ""
    PATHS.fuse_faulty = os.path.abspath(known.fuse_faulty) if known.fuse_faulty else ""
    PATHS.source_dir = os.path.abspath(known.source_dir)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def require_tool(name, package):
    """A missing tool fails the test with what to install, never skips it."""
    if shutil.which(name) is None:
        raise AssertionError(
            f"'{name}' is needed for this test: install the Debian package "
            f"'{package}' (scripts/setup.sh --tests)")


def require_built(*paths):
    for path in paths:
        if not path or not os.path.exists(path):
            raise AssertionError(f"missing build output {path!r}: build the project first")


# ---------------------------------------------------------------- files


class WorkDir:
    """A fresh directory per run, removed afterwards."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="qlf-e2e-")
        test.addCleanup(shutil.rmtree, self.path, True)

    def __truediv__(self, name):
        return os.path.join(self.path, name)

    def names(self):
        return sorted(os.listdir(self.path))


class HeldDirectory:
    """A directory that shows the files of another, served by the faulty
    file system of tests/faults, which holds one call of a run (a read, a
    write or a close of the file it names) until release(). A run held in
    a write or a close that takes a signal goes on at once, so a key such
    as Ctrl-C sent then lands at that very moment. Skips the test when the
    machine cannot mount it (it needs root, /dev/fuse and the built
    fuse_faulty)."""

    def __init__(self, test, work, name, hold):
        self.backing = os.path.join(work.path, name + ".backing")
        self.control = os.path.join(work.path, name + ".control")
        self.path = os.path.join(work.path, name)
        missing = self._missing()
        if missing:
            test.skipTest(missing)
        for directory in (self.backing, self.control, self.path):
            os.makedirs(directory, exist_ok=True)
        self.server = subprocess.Popen(
            [PATHS.fuse_faulty, self.backing, self.path, "--control", self.control, *hold],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(self._stop)
        end = time.monotonic() + 60
        while not self._mounted():
            if self.server.poll() is not None or time.monotonic() > end:
                test.fail("fuse_faulty did not come up: "
                          + self.server.stderr.read().decode(errors="replace"))
            time.sleep(0.002)

    @staticmethod
    def _missing():
        if os.geteuid() != 0:
            return "a FUSE mount needs root"
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            return "/dev/fuse cannot be used"
        if not PATHS.fuse_faulty or not os.path.exists(PATHS.fuse_faulty):
            return "fuse_faulty was not built: libfuse3-dev is missing (scripts/setup.sh --tests)"
        return None

    def _mounted(self):
        return os.stat(self.path).st_dev != os.stat(os.path.dirname(self.path)).st_dev

    def __truediv__(self, name):
        return os.path.join(self.path, name)

    def await_hold(self, test, what):
        """Waits until the call is held; fails when the server ends or a
        minute passes first."""
        end = time.monotonic() + 60
        while not self.is_held():
            if self.server.poll() is not None or time.monotonic() > end:
                test.fail(f"the run was never held at {what}")
            time.sleep(POLL_SECONDS)

    def is_held(self):
        return os.path.exists(os.path.join(self.control, "held"))

    def release(self):
        with open(os.path.join(self.control, "go"), "w"):
            pass

    def _stop(self):
        self.release()
        if self._mounted():
            if subprocess.run(["umount", self.path], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", self.path], capture_output=True)
        try:
            self.server.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.server.terminate()
            self.server.wait()
        self.server.stderr.close()


def make_module(path, patterns=4, sample_bytes=4096, tag=None, fifteen=False, title=None):
    """Writes a module with the project's module builder."""
    command = [PATHS.module_tool, path, "--patterns", str(patterns),
               "--sample-bytes", str(sample_bytes)]
    if tag is not None:
        command += ["--tag", tag]
    if fifteen:
        command.append("--fifteen")
    if title is not None:
        command += ["--title-hex", bytes(title).hex()]
    subprocess.run(command, check=True)
    with open(path, "rb") as module:
        return module.read()


def example_module():
    with open(os.path.join(PATHS.source_dir, "examples", "FERNTUNE.MOD"), "rb") as module:
        return module.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def digest(data):
    return hashlib.sha256(data).hexdigest()


def expected_swap(source, track_a, track_b, fifteen=False):
    """The input with tracks a and b exchanged in every stored pattern.

    The layout is read from the module itself: 1 + the highest of the 128
    orders is the number of stored patterns, each 64 rows of four cells."""
    orders_at, patterns_at = (472, 600) if fifteen else (952, 1084)
    stored = 1 + max(source[orders_at:orders_at + 128])
    out = bytearray(source)
    a, b = track_a - 1, track_b - 1
    for pattern in range(stored):
        for row in range(64):
            base = patterns_at + pattern * 1024 + row * 16
            cell_a = source[base + a * 4:base + a * 4 + 4]
            cell_b = source[base + b * 4:base + b * 4 + 4]
            out[base + a * 4:base + a * 4 + 4] = cell_b
            out[base + b * 4:base + b * 4 + 4] = cell_a
    return bytes(out)


def work_files(directory):
    return [name for name in os.listdir(directory) if name.lower().startswith("qlf fern")]


# ---------------------------------------------------------------- glyphs

# What the DOS video font draws for bytes 0x00..0x1F and 0x7F, which code
# page 437 as a codec leaves as control characters; 0xFF is a blank too.
_CONTROL_PICTURES = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyphs(data):
    """The text the screen shows for these bytes, one glyph a byte."""
    out = []
    for byte in bytes(data):
        if byte < 0x20:
            out.append(_CONTROL_PICTURES[byte])
        elif byte == 0x7F:
            out.append("⌂")
        elif byte == 0xFF:
            out.append(" ")
        else:
            out.append(bytes([byte]).decode("cp437"))
    return "".join(out)


def _decoded_at(data, at, encoding):
    """The one character the bytes from `at` form in that encoding, and how
    many bytes it takes, or None."""
    for length in range(1, 5 if encoding == "utf-8" else 2):
        try:
            text = data[at:at + length].decode(encoding)
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            return text, length
    return None


def name_text(data, encoding="utf-8"):
    """What the screen shows for the bytes of a file name in a locale of
    that encoding: each character they form that is printable and one
    column wide as itself, any other character (a control, a combining or
    a wide one) as "?", and a byte that forms no character as its code
    page 437 glyph."""
    data = bytes(data)
    out = []
    at = 0
    while at < len(data):
        found = _decoded_at(data, at, encoding)
        if found is None:
            out.append(glyphs(data[at:at + 1]))
            at += 1
            continue
        ch, length = found
        printable = not unicodedata.category(ch).startswith("C")
        out.append(ch if printable and char_width(ch) == 1 else "?")
        at += length
    return "".join(out)


# ---------------------------------------------------------------- screens


@dataclass(frozen=True)
class Cell:
    ch: str
    fg: object  # a DOS colour 0..15, or None for the terminal's default
    bg: object


BLANK = Cell(" ", None, None)

# ANSI numbers colours red-green-blue, DOS blue-green-red; the mapping is
# its own inverse.
_ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]


def _apply_sgr(params, fg, bg):
    numbers = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n == 0:
            fg, bg = None, None
        elif 30 <= n <= 37:
            fg = _ANSI_TO_DOS[n - 30]
        elif 90 <= n <= 97:
            fg = _ANSI_TO_DOS[n - 90] + 8
        elif n == 39:
            fg = None
        elif 40 <= n <= 47:
            bg = _ANSI_TO_DOS[n - 40]
        elif 100 <= n <= 107:
            bg = _ANSI_TO_DOS[n - 100] + 8
        elif n == 49:
            bg = None
        elif n in (38, 48) and i + 2 < len(numbers) and numbers[i + 1] == 5:
            index = numbers[i + 2]
            colour = (_ANSI_TO_DOS[index] if index < 8 else
                      _ANSI_TO_DOS[index - 8] + 8 if index < 16 else ("256", index))
            if n == 38:
                fg = colour
            else:
                bg = colour
            i += 2
        i += 1
    return fg, bg


def char_width(ch):
    if unicodedata.combining(ch):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


class Screen:
    """A terminal's visible cells, rows and columns counted from 1."""

    def __init__(self, rows, width, cursor=(1, 1), cursor_visible=True):
        self.rows = rows
        self.width = width
        self.height = len(rows)
        self.cursor = cursor  # (row, col)
        self.cursor_visible = cursor_visible

    @staticmethod
    def parse(capture, width, height, cursor=(1, 1), cursor_visible=True):
        """Reads `capture-pane -p -e -N` output. Its colour changes carry on
        from one line to the next. A wide character fills two cells: the
        second holds an empty string."""
        lines = capture.split("\n")
        rows = []
        fg = bg = None
        for line in lines[:height]:
            cells = []
            for token in re.finditer(r"\x1b\[([0-9;]*)m|\x1b[^\[]|(.)", line, re.S):
                if token.group(1) is not None:
                    fg, bg = _apply_sgr(token.group(1), fg, bg)
                    continue
                ch = token.group(2)
                if ch is None:
                    continue  # an escape that is no colour: nothing on screen
                w = char_width(ch)
                if w == 0 and cells:
                    cells[-1] = Cell(cells[-1].ch + ch, cells[-1].fg, cells[-1].bg)
                    continue
                cells.append(Cell(ch, fg, bg))
                if w == 2:
                    cells.append(Cell("", fg, bg))
            cells = cells[:width] + [BLANK] * (width - len(cells))
            rows.append(cells)
        while len(rows) < height:
            rows.append([BLANK] * width)
        return Screen(rows, width, cursor, cursor_visible)

    def cell(self, row, col):
        return self.rows[row - 1][col - 1]

    def text(self, row):
        return "".join(c.ch for c in self.rows[row - 1]).rstrip()

    def lines(self):
        return [self.text(r) for r in range(1, self.height + 1)]

    def find(self, needle):
        """(row, col) of the first row holding the text, or None."""
        for r in range(1, self.height + 1):
            col = self.text(r).find(needle)
            if col >= 0:
                return r, col + 1
        return None

    def dump(self):
        """The screen as numbered rows, for failure messages."""
        return "\n".join(f"{r:2}|{self.text(r)}" for r in range(1, self.height + 1))


# ---------------------------------------------------------------- expectations


@dataclass
class ColourSpan:
    """Cells [first, last] of one model row that must show these colours."""
    row: int
    first: int
    last: int
    fg: object
    bg: object
    what: str = ""


@dataclass
class Transcript:
    """Everything a run puts on the 80x25 model, in order.

    `lines` are the rows that scrolled off the top followed by the final 25
    rows of the model (blank ones included, trailing blanks trimmed).
    `prompt_row` is the model row where the shell's prompt comes after the
    run, 26 when the output ends on row 25 and the prompt takes a new line.
    `colours` names key cells by their row in `lines` (1-based)."""
    lines: list
    prompt_row: int = 25
    colours: list = field(default_factory=list)

    def __post_init__(self):
        if len(self.lines) < 25:
            raise ValueError("a transcript holds at least the 25 model rows")
        for number, line in enumerate(self.lines, 1):
            if len(line) > 80:
                raise ValueError(f"transcript line {number} is wider than 80: {line!r}")

    @property
    def scrolled(self):
        return len(self.lines) - 25

    def plain_text(self):
        """What the program writes when its output is not a terminal: the
        scrolled rows, then the screen's rows from the first to the last
        non-blank one."""
        screen = self.lines[self.scrolled:]
        used = [i for i, line in enumerate(screen) if line.strip()]
        shown = screen[used[0]:used[-1] + 1] if used else []
        return "".join(line.rstrip() + "\n" for line in self.lines[:self.scrolled] + shown)


def terminal_lines(earlier, transcript, height, prompt=None):
    """Every line the terminal holds, its scrollback included, top to
    bottom, trimmed of trailing blanks.

    The program draws its 25 rows inline below the earlier lines; on a
    terminal shorter than 25 only the bottom rows that fit, so the model's
    first line never reaches it. Each scroll of the model leaves the row
    that went off above, as earlier output. With a prompt the run has
    ended: the prompt stands on `prompt_row`, or on a new line after row
    25."""
    region_top = max(1, 26 - height)
    lines = list(earlier) + transcript.lines[region_top - 1:]
    if prompt is not None:
        index = len(lines) - 26 + transcript.prompt_row
        if index < len(lines):
            lines[index] = prompt
        else:
            lines.append(prompt)
    return [line.rstrip() for line in lines]


def terminal_view(earlier, transcript, height, prompt=None):
    """The lines a terminal of this height shows: the last `height` of
    terminal_lines(), or all of them from the top and blank rows below."""
    lines = terminal_lines(earlier, transcript, height, prompt)
    if len(lines) > height:
        return lines[-height:]
    return lines + [""] * (height - len(lines))


def view_row_of(earlier, transcript, height, line_number, prompt=None):
    """The terminal row (1-based) showing transcript line `line_number`, or
    None when it is not on the screen."""
    region_top = max(1, 26 - height)
    if line_number < region_top:
        return None
    position = len(earlier) + line_number - (region_top - 1)
    total = len(terminal_lines(earlier, transcript, height, prompt))
    row = position - max(0, total - height)
    return row if row >= 1 else None


def compare_lines(test, actual, expected, what, screen=None):
    if actual == expected:
        return
    diff = []
    for number, (got, want) in enumerate(zip(actual, expected), 1):
        if got != want:
            diff.append(f"row {number}:\n  want |{want}|\n  got  |{got}|")
    if len(actual) != len(expected):
        diff.append(f"{len(actual)} rows, expected {len(expected)}")
    shown = "\n" + screen.dump() if screen is not None else ""
    test.fail(f"{what}: the screen differs\n" + "\n".join(diff[:12]) + shown)


def check_colours(test, screen, earlier, transcript, what, prompt=None):
    """Every listed span of the transcript, where the terminal shows it."""
    for span in transcript.colours:
        row = view_row_of(earlier, transcript, screen.height, span.row, prompt)
        if row is None:
            continue
        for col in range(span.first, span.last + 1):
            cell = screen.cell(row, col)
            # The terminal's own blank stands for a light grey on black one.
            default_blank = (cell.ch == " " and (cell.fg, cell.bg) == (None, None)
                             and (span.fg, span.bg) == (7, 0))
            if (cell.fg, cell.bg) != (span.fg, span.bg) and not default_blank:
                test.fail(f"{what}: {span.what or 'cell'} at row {row} column {col} "
                          f"({cell.ch!r}) is {cell.fg} on {cell.bg}, expected "
                          f"{span.fg} on {span.bg}\n{screen.dump()}")


def check_view(test, screen, earlier, transcript, what, prompt=None):
    """The whole visible screen: every line's text on its row, nothing past
    column 80, and the key cells' colours."""
    expected = terminal_view(earlier, transcript, screen.height, prompt)
    compare_lines(test, screen.lines(), expected, what, screen)
    for row in range(1, screen.height + 1):
        for col in range(81, screen.width + 1):
            if screen.cell(row, col).ch not in (" ", ""):
                test.fail(f"{what}: row {row} holds text past column 80\n{screen.dump()}")
    check_colours(test, screen, earlier, transcript, what, prompt)


# ---------------------------------------------------------------- tmux


class Tmux:
    """A tmux server of its own with one window, running a plain sh with the
    prompt "$ ". The program is typed into that shell as a user would."""

    PROMPT = "$ "
    _count = 0

    def __init__(self, test, width=80, height=25, env=None, cwd=None):
        require_tool("tmux", "tmux")
        Tmux._count += 1
        self.test = test
        self.socket = f"qlf-e2e-{os.getpid()}-{Tmux._count}"
        self.width, self.height = width, height
        shell_env = {
            "PATH": "/usr/bin:/bin",
            "HOME": cwd or "/tmp",
            "PS1": self.PROMPT,
            "ENV": "",
            "LC_ALL": "C.UTF-8",
            "ALSA_CONFIG_PATH": silent_alsa_config(test),
        }
        shell_env.update(env or {})
        command = ["env", "-i"] + [f"{k}={v}" for k, v in shell_env.items()] + ["sh"]
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "e2e",
                   "-c", cwd or "/tmp", *command)
        self.socket_path = self.display("#{socket_path}")
        test.addCleanup(self.close)
        self._tmux("set-option", "-g", "remain-on-exit", "on")
        self._tmux("set-option", "-g", "status", "off")
        self.wait_for(lambda s: s.text(s.cursor[0]) == self.PROMPT.rstrip(), "the first prompt")

    def _tmux(self, *args, check=True):
        # Run from inside another tmux, the server here is still its own.
        # Whatever the caller's locale, the screen comes back in UTF-8.
        env = {k: v for k, v in os.environ.items()
               if k not in ("TMUX", "TMUX_PANE", "LANG", "LANGUAGE") and not k.startswith("LC_")}
        env["LC_ALL"] = "C.UTF-8"
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, encoding="utf-8", errors="replace",
                                env=env)
        if check and result.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        # A killed server leaves its socket behind.
        self._tmux("kill-server", check=False)
        if self.socket_path.endswith(self.socket) and os.path.exists(self.socket_path):
            os.remove(self.socket_path)

    def display(self, fmt):
        return self._tmux("display-message", "-p", "-t", "e2e", fmt).rstrip("\n")

    def screen(self):
        capture = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        info = self.display("#{cursor_y} #{cursor_x} #{cursor_flag} #{pane_width} #{pane_height}")
        y, x, flag, width, height = (int(v) for v in info.split())
        return Screen.parse(capture, width, height, (y + 1, x + 1), flag == 1)

    def scrollback(self):
        """Every line of the pane, its history first, trimmed; blank lines
        at the end dropped."""
        lines = [line.rstrip() for line in
                 self._tmux("capture-pane", "-p", "-S", "-", "-E", "-", "-t", "e2e").split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def keys(self, *keys):
        """tmux key names (Enter, C-c, ...) as send-keys takes them."""
        self._tmux("send-keys", "-t", "e2e", *keys)

    def type(self, text):
        self._tmux("send-keys", "-t", "e2e", "-l", text)

    def run(self, command_line):
        self.type(command_line)
        self.keys("Enter")

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def foreground(self):
        return self.display("#{pane_current_command}")

    def wait_for(self, predicate, what, deadline=DEADLINE_SECONDS):
        """Polls the screen until the predicate holds; fails with the last
        screen seen otherwise."""
        end = time.monotonic() + deadline
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > end:
                self.test.fail(f"waited {deadline:.0f} s for {what}; the screen was:\n"
                               + screen.dump())
            time.sleep(POLL_SECONDS)

    def wait_for_text(self, text, deadline=DEADLINE_SECONDS):
        return self.wait_for(lambda s: s.find(text) is not None, repr(text), deadline)

    def wait_for_prompt(self, deadline=DEADLINE_SECONDS):
        """The program has ended and the shell shows its prompt at the
        cursor."""
        def back_at_prompt(screen):
            row, col = screen.cursor
            return (self.foreground() == "sh" and col == len(self.PROMPT) + 1
                    and screen.text(row) == self.PROMPT.rstrip())
        return self.wait_for(back_at_prompt, "the shell's prompt after the run", deadline)

    def run_and_wait(self, command):
        """Runs a shell command line and waits until it has finished."""
        Tmux._count += 1
        marker = f"done-{Tmux._count}"
        self.run(f"{command}; echo {marker}")
        self.wait_for(lambda s: marker in s.lines(), f"the end of {command!r}")
        self.wait_for_prompt()

    def shell_value(self, command):
        """Runs a short command in the shell and returns the one line it
        printed, read back from the screen between two markers."""
        Tmux._count += 1
        marker = f"qlf{Tmux._count}"
        self.run(f"echo {marker}:$({command}):{marker}")
        pattern = re.compile(f"^{marker}:(.*):{marker}$")

        def printed(screen):
            return any(pattern.match(line) for line in screen.lines())
        screen = self.wait_for(printed, f"the output of {command!r}")
        self.wait_for_prompt()
        for line in screen.lines():
            match = pattern.match(line)
            if match:
                return match.group(1)
        return None


def program_env(test, locale="C.UTF-8", term=None):
    """The whole environment of a run of the program: a plain PATH, the
    locale, TERM when given, and no sound device (silent_alsa_config)."""
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": locale,
           "ALSA_CONFIG_PATH": silent_alsa_config(test)}
    if term is not None:
        env["TERM"] = term
    return env


def silent_alsa_config(test):
    """An ALSA configuration without a default device, so the program falls
    back to one BEL per signal whatever sound the machine has."""
    handle, path = tempfile.mkstemp(prefix="qlf-e2e-alsa-", suffix=".conf")
    os.write(handle, b"# no devices\n")
    os.close(handle)
    test.addCleanup(os.remove, path)
    return path


# ---------------------------------------------------------------- pty


@dataclass
class PtyRun:
    output: bytes
    status: int


def run_on_pty(test, args, keys=b"", cwd=None, env=None, rows=25, cols=80,
               deadline=DEADLINE_SECONDS, waits_after=b"\x1b[?25h"):
    """Runs the program with stdin, stdout and stderr on a pseudo-terminal
    of its own and records every byte it writes there. Each key is sent
    only once the program waits for input: its cursor shown, or whatever
    `waits_after` names for a run that draws no screen."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            # The size is set before the program can ask for it.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            if cwd:
                os.chdir(cwd)
            os.execve(args[0], args, env if env is not None else os.environ)
        finally:
            os._exit(127)
    output = bytearray()
    pending = list(keys)
    answered_up_to = 0
    end = time.monotonic() + deadline
    status = None
    while True:
        ready, _, _ = select.select([master], [], [], POLL_SECONDS)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            if chunk:
                output += chunk
                # A key goes in only once the program shows the cursor for
                # its answer, as a user waits for the question.
                shown = output.find(waits_after, answered_up_to)
                if pending and shown >= 0:
                    answered_up_to = shown + 1
                    os.write(master, bytes([pending.pop(0)]))
                continue
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(code)
            # What is still on its way through the terminal belongs to the
            # run. With the program gone no one holds the other side, so
            # the reads go on until EIO says that every byte is in.
            while select.select([master], [], [], deadline)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
            break
        if time.monotonic() > end:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(master)
            test.fail(f"the run on a pty did not end; it wrote {bytes(output[-400:])!r}")
    os.close(master)
    return PtyRun(bytes(output), status)
