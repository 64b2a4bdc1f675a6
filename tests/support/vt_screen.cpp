/*
 * Interprets terminal output and keeps the resulting grid of cells. feed() chooses by the first
 * byte: carriage return and line feed move the cursor, ESC goes through escape() to csi() and
 * sgr(), and text goes through utf8() to print(). escape() and utf8() take an offset and return
 * the one to continue from, past at least one byte, so feed() always advances. Cursor, pending
 * wrap and colours last from one feed() to the next, but a sequence or character split between two
 * calls is recorded as an error.
 */
#include "support/vt_screen.h"

#include <algorithm>
#include <cstdint>

namespace quillfern::testing {

namespace {

// ANSI colour n is DOS colour kDosColour[n]: red 1 is DOS 4, blue 4 is DOS 1.
constexpr int kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
        out += ' ';
    }
    return out;
}

// Empty text gives the caller's default, and a character that is not a digit gives -1, so "1;2" or
// "?7" is -1 as a single number.
int number(std::string_view text, int otherwise) {
    if (text.empty()) {
        return otherwise;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

VtScreen::VtScreen(int rows, int cols)
    : rows_{rows}, cols_{cols}, lines_(static_cast<std::size_t>(rows), VtLine(cols)) {}

void VtScreen::error(std::string what) { errors_.push_back(std::move(what)); }

std::string VtScreen::text(const VtLine& line) {
    std::string out;
    for (const VtCell& c : line) {
        out += c.glyph;
    }
    // On a blank line find_last_not_of() gives npos, and npos + 1 wraps to 0, which leaves an
    // empty string.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

std::string VtScreen::text(int line) const { return text(lines_[line - 1]); }

void VtScreen::lineFeed() {
    // A line feed keeps the column, as on a raw terminal, and leaves any
    // pending wrap pending: only a carriage return or a column move ends it.
    if (line_ + 1 < rows_) {
        ++line_;
        return;
    }
    // On the bottom row the cursor stays and the lines move up; the new line starts in default
    // colours, not the current ones.
    scrollback_.push_back(lines_.front());
    lines_.erase(lines_.begin());
    lines_.emplace_back(cols_);
}

void VtScreen::print(std::string glyph) {
    // Filling the last column only sets the flag. With 80 columns the 80th glyph leaves col_ at
    // 79, and the 81st records the wrap and lands in column 0 of the next line.
    if (wrapPending_) {
        error("wrapped at line " + std::to_string(line_ + 1));
        wrapPending_ = false;
        col_ = 0;
        lineFeed();
    }
    VtCell& c = lines_[line_][col_];
    c.glyph = std::move(glyph);
    c.fg = fg_;
    c.bg = bg_;
    c.ownColours = ownColours_;
    ++c.writes;
    if (col_ + 1 < cols_) {
        ++col_;
    } else {
        wrapPending_ = true;
    }
}

void VtScreen::sgr(std::string_view params) {
    ++renditions_;
    std::size_t start = 0;
    // The <= lets empty parameters run once as code 0, a reset. "0;31" resets, then sets colour 4,
    // and stops when start reaches 5.
    while (start <= params.size()) {
        const std::size_t end = std::min(params.find(';', start), params.size());
        const int code = number(params.substr(start, end - start), 0);
        if (code == 0) {
            fg_ = 7;
            bg_ = 0;
            ownColours_ = false;
        } else if (code >= 30 && code <= 37) {
            fg_ = kDosColour[code - 30];
            ownColours_ = true;
        } else if (code >= 90 && code <= 97) {
            fg_ = 8 + kDosColour[code - 90];
            ownColours_ = true;
        } else if (code >= 40 && code <= 47) {
            bg_ = kDosColour[code - 40];
            ownColours_ = true;
        } else {
            error("SGR " + std::string(params));
        }
        start = end + 1;
    }
}

void VtScreen::csi(std::string_view params, char final) {
    if (params == "?25" && (final == 'h' || final == 'l')) {
        cursorVisible_ = final == 'h';
        return;
    }
    if (final == 'm') {
        sgr(params);
        return;
    }
    const int n = number(params, 1);
    // This refuses 0 and the -1 of unreadable parameters; a bare K counts as 1 and is refused too,
    // since only 2, the whole line, is accepted.
    if (n < 1 || (final == 'K' && n != 2)) {
        error("CSI " + std::string(params) + final);
        return;
    }
    switch (final) {
        case 'A':
            line_ = std::max(0, line_ - n);
            break;
        case 'B':
            line_ = std::min(rows_ - 1, line_ + n);
            break;
        case 'G':
            col_ = std::min(cols_, n) - 1;
            wrapPending_ = false;
            break;
        case 'K':
            // Erased cells take the current background, as on most terminals.
            for (VtCell& c : lines_[line_]) {
                // The write count returns to 0 here, and the cursor does not move.
                c = VtCell{" ", fg_, bg_, 0, ownColours_};
            }
            break;
        default:
            error("CSI " + std::string(params) + final);
    }
}

std::size_t VtScreen::escape(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
        error("ESC not followed by [");
        // Only the ESC is skipped, so the next byte is read afresh as ordinary input.
        return at + 1;
    }
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (bytes[end] == '?' || bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) {
        ++end;
    }
    if (end == bytes.size()) {
        error("unfinished CSI");
        return end;
    }
    csi(bytes.substr(at + 2, end - at - 2), bytes[end]);
    return end + 1;
}

std::size_t VtScreen::utf8(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // 0x80 to 0xBF can only continue a character, and 0xC0 and 0xC1 could only begin overlong
    // forms.
    if (lead >= 0x80 && lead < 0xC2) {
        error("bad UTF-8 " + hex(bytes.substr(at, 1)));
        return at + 1;
    }
    if (at + length > bytes.size()) {
        error("cut UTF-8 " + hex(bytes.substr(at)));
        return bytes.size();
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. C3
    // A9 gives 3, then 3 << 6 | 0x29, which is 0xE9.
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) {
            error("bad UTF-8 " + hex(bytes.substr(at, length)));
            return at + 1;
        }
        point = (point << 6) | (next & 0x3F);
    }
    // These are well-formed UTF-8 but act as control codes on a terminal, so they are recorded and
    // not printed.
    if (point >= 0x80 && point <= 0x9F) {
        error("C1 control " + hex(bytes.substr(at, length)));
    } else {
        print(std::string(bytes.substr(at, length)));
    }
    return at + length;
}

void VtScreen::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte == '\r') {
            col_ = 0;
            wrapPending_ = false;
            ++at;
        } else if (byte == '\n') {
            lineFeed();
            ++at;
        } else if (byte == 0x1B) {
            at = escape(bytes, at);
        } else if (byte < 0x20 || byte == 0x7F) {
            error("control byte " + hex(bytes.substr(at, 1)));
            ++at;
        } else {
            at = utf8(bytes, at);
        }
    }
}

}  // namespace quillfern::testing
