#!/usr/bin/env bash
# Takes docs/screenshot.png: the finished work screen of a swap of the
# example module, in a real xterm (80x25, DejaVu Sans Mono, the VGA colours)
# on a virtual X server. Installs what it needs when missing
# through scripts/setup.sh, and builds the program when it is not built yet.
#
#   scripts/screenshot.sh [PATH_OF_QUILLFERN] [OUTPUT_PNG]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/quillfern}"
output="${2:-$root/docs/screenshot.png}"

"$root/scripts/setup.sh" xvfb xterm x11-apps fonts-dejavu-core python3

if [ ! -x "$program" ]; then
    "$root/scripts/build.sh"
    program="$root/build/quillfern"
fi

work="$(mktemp -d /tmp/quillfern-shot.XXXXXX)"
server=""
terminal=""
cleanup() {
    # Only the two processes started here, by their ids.
    if [ -n "$terminal" ]; then kill "$terminal" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$root/examples/FERNTUNE.MOD" "$work/"

# The server picks a free display and reports it once it accepts clients.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
display=":$(tr -d '\n' < "$work/display")"

# The sixteen text-mode colours, as a VGA card shows them.
palette=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
         555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
resources=()
for i in "${!palette[@]}"; do
    resources+=(-xrm "XTerm*color$i: #${palette[$i]}")
done

# A new output, so nothing is asked. The shell reports the window and the
# end of the run, then holds the window open until it is captured.
# The inner shell expands its own arguments, so they stand in single quotes.
# shellcheck disable=SC2016
LC_ALL=C.UTF-8 DISPLAY="$display" xterm -u8 -fa 'DejaVu Sans Mono' -fs 12 -geometry 80x25 \
    -bg black -fg '#AAAAAA' -b 0 +sb -title Quillfern "${resources[@]}" \
    -e sh -c 'cd "$1" && echo "$WINDOWID" > window && "$2" FERNTUNE.MOD OUT.MOD 1 2;
              touch ended; sleep 60' sh "$work" "$program" &
terminal=$!
for _ in $(seq 300); do
    [ -e "$work/ended" ] && break
    sleep 0.1
done
[ -e "$work/ended" ] || { echo "screenshot: the run did not end" >&2; exit 1; }
# The terminal draws what it has read a moment after reading it.
sleep 1

mkdir -p "$(dirname "$output")"
xwd -display "$display" -id "$(cat "$work/window")" -silent > "$work/shot.xwd"

# XWD (a 24-bit TrueColor ZPixmap, as Xvfb gives) to PNG, with the
# standard library only.
python3 - "$work/shot.xwd" "$output" <<'PYTHON'
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
(header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit,
 _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
 _bits_per_rgb, _entries, colours) = fields[:20]
if pixmap_format != 2 or bits_per_pixel not in (24, 32):
    sys.exit(f"screenshot: unexpected XWD format {pixmap_format}/{bits_per_pixel} bpp")
pixels = data[header_size + colours * 12:]
step = bits_per_pixel // 8
order = "little" if byte_order == 0 else "big"


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)


rows = bytearray()
for y in range(height):
    line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
    rows.append(0)
    for x in range(0, width * step, step):
        value = int.from_bytes(line[x:x + step], order)
        rows += bytes((channel(value, red_mask), channel(value, green_mask),
                       channel(value, blue_mask)))


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
print(f"{sys.argv[2]}: {width}x{height}")
PYTHON
