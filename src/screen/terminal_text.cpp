/*
 * Builds strings for the terminal by two routes: through the glyph set, for reading, or with
 * escapes, for scripts. reportLine joins both, escaping the path and passing the message through
 * the glyph set. Nothing is written here; callers get the finished text.
 */
#include "screen/terminal_text.h"

#include "screen/console.h"

namespace quillfern {

namespace {

// A printable ASCII byte is the same character in every codeset the
// program runs in; a backslash is kept for the escapes.
bool plainAscii(char byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Doubled so that a name holding the four characters \x41 comes out as \\x41 and cannot be
    // taken for an escaped byte.
    if (byte == '\\') {
        out += "\\\\";
        return;
    }
    out += "\\x";
    // High half first, always two digits: byte 0x1B gives \x1b.
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string cp437Text(std::string_view text, const GlyphSet& glyphs) {
    std::string out;
    for (char byte : text) {
        out += glyphs.glyph(static_cast<std::uint8_t>(byte));
    }
    return out;
}

std::string nameAsShown(std::string_view name, const NameReader& names, const GlyphSet& glyphs) {
    std::string out;
    for (const NameCell& nameCell : names.cells(name)) {
        Cell cell;
        cell.ch = nameCell.byte;
        cell.character = nameCell.character;
        out += glyphs.glyph(cell);
    }
    return out;
}

std::string escapedName(std::string_view name, const NameReader& names) {
    std::string out;
    for (const NamePart& part : names.parts(name)) {
        const std::string_view bytes = name.substr(part.offset, part.length);
        if (part.length == 1 && plainAscii(bytes[0])) {
            out += bytes[0];
        } else if (part.decoded && part.printable && part.character >= 0x80) {
            out += bytes;
        } else {
            // Escapes go byte by byte, so an unprintable character of two bytes gives two \xHH
            // groups.
            for (char byte : bytes) {
                appendEscaped(out, static_cast<unsigned char>(byte));
            }
        }
    }
    return out;
}

std::string reportLine(std::string_view path, std::string_view message, const NameReader& names,
                       const GlyphSet& glyphs) {
    std::string line = "quillfern: ";
    if (!path.empty()) {
        line += escapedName(path, names) + ": ";
    }
    return line + cp437Text(message, glyphs) + "\n";
}

}  // namespace quillfern
