// The terminal control sequences the program sends, by name. Only the
// renderer and the terminal's own set-up use them; nothing from a file or a
// name ever becomes one.
#pragma once

#include <string>
#include <string_view>

namespace quillfern::ansi {

inline constexpr std::string_view kCsi = "\x1b[";  // control sequence introducer

// Final bytes of the sequences that take a number.
inline constexpr char kCursorUp = 'A';
inline constexpr char kCursorDown = 'B';
inline constexpr char kCursorColumn = 'G';
inline constexpr char kCursorPosition = 'H';  // line ; column
inline constexpr char kCursorReport = 'R';    // the terminal's answer to kAskCursorPosition
inline constexpr char kGraphicRendition = 'm';

// Graphic rendition numbers: colours are added to these bases.
inline constexpr int kForeground = 30;
inline constexpr int kBrightForeground = 90;
inline constexpr int kBackground = 40;

inline constexpr std::string_view kResetAttributes = "\x1b[0m";  // the terminal's own colours
inline constexpr std::string_view kClearLine = "\x1b[2K";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kAskCursorPosition = "\x1b[6n";

// CSI, the number, the final byte: "\x1b[3A" is three lines up.
inline std::string sequence(int number, char final) {
    std::string out(kCsi);
    out += std::to_string(number);
    out += final;
    return out;
}

}  // namespace quillfern::ansi
