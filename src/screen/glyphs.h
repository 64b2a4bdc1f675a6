// The code page 437 box-drawing and block characters the screens are
// drawn with.
#pragma once

#include <cstddef>
#include <string>

namespace quillfern::glyph {

constexpr char kHorizontal = '\xC4';        // ─
constexpr char kVertical = '\xB3';          // │
constexpr char kDoubleHorizontal = '\xCD';  // ═
constexpr char kDoubleVertical = '\xBA';    // ║
constexpr char kTopLeft = '\xDA';           // ┌
constexpr char kTopRight = '\xBF';          // ┐
constexpr char kBottomLeft = '\xC0';        // └
constexpr char kBottomRight = '\xD9';       // ┘
constexpr char kUpTee = '\xC1';             // ┴
constexpr char kLowerHalf = '\xDC';         // ▄
constexpr char kUpperHalf = '\xDF';         // ▀
constexpr char kFullBlock = '\xDB';         // █
constexpr char kSquare = '\xFE';            // ■
constexpr char kLightShade = '\xB0';        // ░

// `count` copies of `c`.
inline std::string repeated(int count, char c) {
    return std::string(static_cast<std::size_t>(count), c);
}

}  // namespace quillfern::glyph
