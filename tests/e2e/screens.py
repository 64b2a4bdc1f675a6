"""What the runs must show: the model's rows as text, with key colours.

Colours are DOS numbers (0 black, 1 blue, 7 light grey, 8 dark grey,
9 light blue, 14 yellow, 15 white). Rows are 80 columns; a line here is
trimmed of its trailing blanks.
"""

from quillfern_e2e import ColourSpan, Transcript

BANNER = [
    "",
    "Quillfern  Harbenlode  Version 1.00  22nd June 1993",
    "Exchanges two tracks of a four-track MOD or NST module, sample data untouched.",
    "",
]

CLOSING = "  Thank you for using Quillfern, another Thistlewick production."

END_OF_PROGRAM = ["", "End of program."]

FIELD_WIDTH = 57


def banner_colours(row):
    """Spans of the banner whose second line is transcript line `row`."""
    return [
        ColourSpan(row, 1, 9, 9, 0, "banner 'Quillfern'"),
        ColourSpan(row, 12, 21, 14, 0, "banner 'Harbenlode'"),
        ColourSpan(row, 24, 35, 9, 0, "banner version"),
        ColourSpan(row, 38, 51, 7, 0, "banner date"),
        ColourSpan(row + 1, 27, 54, 15, 0, "banner 'four-track MOD or NST module'"),
    ]


def closing_colours(row):
    return [
        ColourSpan(row, 3, 22, 7, 0, "closing line"),
        ColourSpan(row, 23, 31, 9, 0, "closing 'Quillfern'"),
        ColourSpan(row, 42, 52, 15, 0, "closing 'Thistlewick'"),
        ColourSpan(row, 53, 64, 7, 0, "closing line"),
    ]


def _panel(text):
    """Columns 3 to 78 of a panel row, then the shadow on column 79."""
    return "  " + text.ljust(76) + "█"


def _field(text):
    """A framed field row: the 72 columns 5 to 76 between two bars."""
    return _panel(" │" + text.ljust(72) + "│")


def source_field(path):
    return path[:FIELD_WIDTH]


def destination_field(path):
    # A long destination keeps its end, where the file's own name is.
    return path if len(path) <= FIELD_WIDTH else "..." + path[-(FIELD_WIDTH - 3):]


def work_screen(source, destination, title, kind, song_length, tracks, highest, status):
    """The 22 rows of the framed work screen. `status` is the text of the
    status line from column 21; `title` is already in glyphs; the tracks
    show the lower one first, however the command line gave them."""
    a, b = sorted(tracks)
    top = " ┌" + "─" * 72 + "┐"
    bottom = " └" + "─" * 72 + "┘"
    return [
        "  " + "▄" * 76,
        _panel(""),
        _panel(" ▄▀▀▀▄        █▀▀▀"),
        _panel(" █   █ uill   █▀▀  ern".ljust(44) + "Harbenlode"),
        _panel("  ▀▀▀▄▄       ▀          Version 1.00".ljust(44) + "." * 28),
        _panel(top),
        _field("      Source : " + source_field(source)),
        _field(" Destination : " + destination_field(destination)),
        _panel(bottom),
        _panel(" ┌" + "─" * 31 + " Source " + "─" * 33 + "┐"),
        _field("  Song Title : " + title),
        _field(" Module Type : " + kind.ljust(12) + " " * 13 +
               f"Song Length : {song_length} Sequence(s)"),
        _panel(bottom),
        _panel(" ┌" + "─" * 31 + " Process " + "─" * 32 + "┐"),
        _field(f" Tracks to swap : {a} and {b}          Number of pattern to process : {highest}"),
        _field(" " + "■" * 70),
        _field((" 0%".ljust(16) + status).ljust(67) + "100%"),
        _panel(bottom),
        _panel(""),
        _panel("    Quillfern swaps tracks of four-track modules; samples stay as they are."),
        _panel(""),
        "    " + "▀" * 75,
    ]


COMPLETED = "        Track Swapping Completed        "


def work_colours(first, yellow_cells=70, status_cols=(21, 60)):
    """Key cells of a work screen whose top row is transcript line `first`:
    the panel's blue, the fields' grey, the shadow, the bar's yellow cells
    (the first `yellow_cells` of 70) and the status line."""
    w = first - 1  # transcript line of work row n is w + n
    spans = [
        ColourSpan(w + 1, 3, 78, 1, 0, "top edge"),
        ColourSpan(w + 2, 3, 78, 7, 1, "panel background"),
        ColourSpan(w + 4, 47, 56, 14, 1, "title block 'Harbenlode'"),
        ColourSpan(w + 7, 3, 4, 7, 1, "frame"),
        ColourSpan(w + 7, 5, 76, 1, 7, "source field"),
        ColourSpan(w + 7, 77, 78, 7, 1, "frame"),
        ColourSpan(w + 10, 36, 43, 9, 7, "caption ' Source '"),
        ColourSpan(w + 11, 5, 76, 1, 7, "song title field"),
        ColourSpan(w + 16, 5, 5, 1, 7, "bar field"),
        ColourSpan(w + 20, 3, 29, 7, 1, "notice"),
        ColourSpan(w + 20, 30, 78, 15, 1, "notice"),
        ColourSpan(w + 22, 5, 79, 8, 0, "bottom shadow"),
    ]
    for row in range(w + 2, w + 22):
        spans.append(ColourSpan(row, 79, 80, 8, 0, "right shadow"))
    if yellow_cells > 0:
        spans.append(ColourSpan(w + 16, 6, 5 + yellow_cells, 14, 7, "bar cells done"))
    if yellow_cells < 70:
        spans.append(ColourSpan(w + 16, 6 + yellow_cells, 75, 1, 7, "bar cells to do"))
    spans.append(ColourSpan(w + 17, status_cols[0], status_cols[1], 1, 7, "status line"))
    return spans


def fern_tune_screen(source, destination, tracks, status=COMPLETED):
    return work_screen(source, destination, "Fern Tune", "31 samples", 5, tracks, 4, status)


def pad_to_model(lines):
    """Blank rows after the last used one, up to the model's 25 rows."""
    return lines + [""] * (25 - len(lines))


# ------------------------------------------------------------ transcripts


def question_transcript(lines_before_question, question):
    """The model while the program waits at a question on `cursor_row`."""
    lines = lines_before_question + [question]
    return Transcript(pad_to_model(lines), 25, banner_colours(2))


def in_place_question(source):
    return question_transcript(BANNER, f"Overwrite {source} (Y/n) ? ")


def completed_after(lines_before_work, screen, first_colour_row=2):
    """A run that reaches the work screen and completes: the work screen ends
    on rows 1-22, the closing line on 23, the prompt after row 24."""
    lines = lines_before_work + screen + [CLOSING, "", ""]
    first = len(lines_before_work) + 1
    colours = banner_colours(first_colour_row) + work_colours(first) + closing_colours(
        first + 22)
    return Transcript(lines, 25, colours)


def in_place_completed(source, tracks, answer="Y"):
    """Agreed with `answer` as the question echoes it (Enter shows Y)."""
    before = BANNER + [f"Overwrite {source} (Y/n) ? {answer}", ""]
    return completed_after(before, fern_tune_screen(source, source, tracks))


def new_output_completed(source, destination, tracks):
    """No question: the empty line after the recognition, the work screen."""
    return completed_after(BANNER + [""], fern_tune_screen(source, destination, tracks))


def other_output_replaced(source, destination, tracks, answer):
    before = BANNER + [f"{destination} exists! Overwrite (y/N) ? {answer}", ""]
    return completed_after(before, fern_tune_screen(source, destination, tracks))


def other_output_kept(destination):
    # A refusal here prints N and nothing more before the closing line.
    return stopped_with_closing(BANNER + [f"{destination} exists! Overwrite (y/N) ? N"])


def stopped_with_closing(lines):
    """A run that ends before the work screen: its lines from row 1, then
    the closing line printed on row 24, whose line end scrolls everything
    up by one."""
    if len(lines) > 22:
        raise ValueError("the closing line would not stand below these lines")
    model = lines[1:] + [""] * (23 - len(lines)) + [CLOSING, "", ""]
    return Transcript([lines[0]] + model, 25, banner_colours(2) + closing_colours(24))


def in_place_refused(source):
    lines = BANNER + [f"Overwrite {source} (Y/n) ? N"] + END_OF_PROGRAM
    return stopped_with_closing(lines)


USAGE = [
    "Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B",
    "                  ^^^^^^^^^^^^^^^^  ^^^^^^^^^^^^^^^^^^^  ^^^^^^^  ^^^^^^^",
    " File to process ─────────┘                  │              │        │",
    " Output file ────────────────────────────────┘              │        │",
    " Tracks to swap ────────────────────────────────────────────┴────────┘",
    "",
    " If no Output File is given, the output result will be  written  in  the",
    " current directory.",
    "",
    " If either the InputFile, Track A or Track B is not given, Quillfern",
    " 1.00 will display this help screen.",
    "",
    " The extension is optional,  however  if  none  is  specified,  .MOD  is",
    " assumed. Quillfern 1.00 accepts only .MOD and .NST extension.",
]


def usage_screen():
    transcript = stopped_with_closing(BANNER + USAGE)
    transcript.colours += [
        ColourSpan(5, 1, 7, 7, 0, "'Usage :'"),
        ColourSpan(5, 9, 16, 15, 0, "'QUILFERN'"),
    ]
    return transcript


STARTREKKER_QUESTION = [
    "Should this MOD file be treated as a 15 samples MOD or",
    "31 samples MOD (1/3/Abort) ? ",
]


def startrekker_question(tag, answers_so_far):
    lines = BANNER + [f"Module Type : Startrekker.       Header : {tag}"]
    for answer in answers_so_far:
        lines += [STARTREKKER_QUESTION[0], STARTREKKER_QUESTION[1] + answer]
    lines += STARTREKKER_QUESTION
    return Transcript(pad_to_model(lines), 25, banner_colours(2))


def startrekker_completed(tag, answers, source, destination, patterns, tracks, asked=()):
    """`asked`: the lines of an overwrite question answered after it: the
    questions about the input come first."""
    lines = BANNER + [f"Module Type : Startrekker.       Header : {tag}"]
    for answer in answers:
        lines += [STARTREKKER_QUESTION[0], STARTREKKER_QUESTION[1] + answer]
    lines += list(asked)
    lines.append("")
    screen = work_screen(source, destination, "fixture", "Startrekker", patterns, tracks,
                         patterns - 1, COMPLETED)
    return completed_after(lines, screen)


def trapped_failure(source, destination, tracks, status, yellow_cells, message,
                    message_colours):
    """A failure in a trap window during the copy of a run that asked
    nothing: the empty line after the module's recognition, the work screen
    on rows 2-23 with the status it had, the message on row 25 and no
    closing line; the prompt takes the line after row 25."""
    screen = fern_tune_screen(source, destination, tracks, status)
    lines = BANNER + [""] + screen + ["", message]
    colours = banner_colours(2) + work_colours(6, yellow_cells, (21, 20 + len(status)))
    colours.append(ColourSpan(len(lines), 1, len(message), *message_colours, "row 25 message"))
    return Transcript(lines, 26, colours)
