#include "screen/glyph_set.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>

#include "screen/cp437.h"
#include "screen/glyphs.h"
#include "screen/bar_cells.h"

namespace quillfern {

namespace {

bool isUtf8(std::string_view codeset) {
    std::string name;
    for (char c : codeset) {
        if (c != '-' && c != '_') {
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return name == "utf8";
}

// One iconv conversion descriptor, closed with its owner.
class Converter {
public:
    explicit Converter(std::string_view codeset)
        : cd_{::iconv_open(std::string(codeset).c_str(), "UTF-8")} {}
    ~Converter() {
        if (usable()) {
            ::iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The glyph in the codeset, or "" when the codeset lacks it. Only one
    // byte is taken: the width of a longer one cannot be relied on, and a
    // glyph two columns wide would push the rest of its row along.
    std::string convert(std::string_view utf8) {
        if (!usable()) {
            return "";
        }
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in(utf8);
        char out[16];
        char* inPtr = in.data();
        char* outPtr = out;
        std::size_t inLeft = in.size();
        std::size_t outLeft = sizeof out;
        if (::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            return "";
        }
        const std::string result(out, static_cast<std::size_t>(outPtr - out));
        const auto byte = result.empty() ? 0 : static_cast<unsigned char>(result[0]);
        if (result.size() != 1 || byte < 0x20 || byte == 0x7F) {
            return "";
        }
        return result;
    }

private:
    iconv_t cd_;
};

constexpr std::uint8_t byteOf(char glyph) { return static_cast<std::uint8_t>(glyph); }

// The box-drawing characters of code page 437 stand together from │ to ┌.
bool isFrame(std::uint8_t byte) {
    return byte >= byteOf(glyph::kVertical) && byte <= byteOf(glyph::kTopLeft);
}

// The three shades from ░ on, the blocks from █ to ▀, and ■.
bool isBlock(std::uint8_t byte) {
    const std::uint8_t shade = byteOf(glyph::kLightShade);
    return (byte >= shade && byte <= shade + 2) ||
           (byte >= byteOf(glyph::kFullBlock) && byte <= byteOf(glyph::kUpperHalf)) ||
           byte == byteOf(glyph::kSquare);
}

// The bar's cells without colours: still to do, done.
std::string_view shadeGlyph() { return cp437ToUtf8(byteOf(glyph::kLightShade)); }
std::string_view squareGlyph() { return cp437ToUtf8(byteOf(glyph::kSquare)); }

}  // namespace

char asciiLookAlike(std::uint8_t byte) {
    if (byte == 0x00 || byte == 0xFF) {
        return ' ';
    }
    if (byte >= 0x20 && byte < 0x7F) {
        return static_cast<char>(byte);
    }
    if (isFrame(byte)) {
        switch (byte) {
            case byteOf(glyph::kVertical):
            case byteOf(glyph::kDoubleVertical):
                return '|';
            case byteOf(glyph::kHorizontal):
            case byteOf(glyph::kDoubleHorizontal):
                return '-';
            default:
                return '+';
        }
    }
    return isBlock(byte) ? '#' : '?';
}

GlyphSet::GlyphSet() {
    auto texts = std::make_shared<Texts>();
    for (int byte = 0; byte <= 0xFF; ++byte) {
        (*texts)[byte] = cp437ToUtf8(static_cast<std::uint8_t>(byte));
    }
    (*texts)[kBarToDo] = shadeGlyph();
    (*texts)[kBarDone] = squareGlyph();
    texts_ = std::move(texts);
}

GlyphSet GlyphSet::forCodeset(std::string_view codeset) {
    if (isUtf8(codeset)) {
        return GlyphSet();
    }
    Converter converter(codeset);
    auto texts = std::make_shared<Texts>();
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        const std::string_view utf8 = cp437ToUtf8(b);
        std::string text = utf8 == " " ? std::string(" ") : converter.convert(utf8);
        (*texts)[b] = text.empty() ? std::string(1, asciiLookAlike(b)) : text;
    }
    const std::string shade = converter.convert(shadeGlyph());
    const std::string square = converter.convert(squareGlyph());
    (*texts)[kBarToDo] = shade.empty() ? "." : shade;
    (*texts)[kBarDone] = square.empty() ? "#" : square;
    return GlyphSet(std::move(texts));
}

GlyphSet GlyphSet::forLocale() { return forCodeset(::nl_langinfo(CODESET)); }

std::string_view GlyphSet::colourless(const Cell& cell, const CellMarks& marks) const {
    if (marks.role == CellRole::ProgressBar) {
        if (cell.colours == kBarToDoColours) {
            return (*texts_)[kBarToDo];
        }
        if (cell.colours == kBarDoneColours) {
            return (*texts_)[kBarDone];
        }
    }
    return glyph(cell.ch);
}

}  // namespace quillfern
