"""What the screens become in a character set other than UTF-8: each glyph
the set has stays, the rest become ASCII look-alikes (frames from + - |,
blocks #, anything else ?), one byte a cell. Written here from the glyphs'
Unicode names rather than from the program's tables, so that the two are
checked against each other."""

import subprocess
import unicodedata

from quillfern_e2e import Transcript

LATIN1_LOCALE = "en_US.ISO-8859-1"


def locale_missing(name, charmap):
    """Why a locale cannot be used on this machine, or None when it can."""
    result = subprocess.run(["locale", "charmap"], env={"LC_ALL": name, "PATH": "/usr/bin:/bin"},
                            capture_output=True, text=True)
    if result.stdout.strip() != charmap:
        return (f"the locale {name} is not installed (scripts/setup.sh generates it; or "
                f"localedef -i en_US -f ISO-8859-1 {name})")
    return None


def require_locale(test, name, charmap):
    """Skips `test` with the reason when the locale cannot be used here."""
    missing = locale_missing(name, charmap)
    if missing:
        test.skipTest(missing)


def look_alike(ch):
    name = unicodedata.name(ch, "")
    if name.startswith("BOX DRAWINGS"):
        if "VERTICAL" in name and not any(w in name for w in ("AND", "HORIZONTAL")):
            return "|"
        if "HORIZONTAL" in name and not any(w in name for w in ("AND", "VERTICAL")):
            return "-"
        return "+"
    if "BLOCK" in name or "SHADE" in name or ch == "■":
        return "#"
    return "?"


def in_codec(text, codec):
    """The text as a terminal of that character set shows it."""
    out = []
    for ch in text:
        try:
            ch.encode(codec)
            out.append(ch)
        except UnicodeEncodeError:
            out.append(look_alike(ch))
    return "".join(out)


def transcript_in(transcript, codec):
    return Transcript([in_codec(line, codec) for line in transcript.lines],
                      transcript.prompt_row, transcript.colours)
