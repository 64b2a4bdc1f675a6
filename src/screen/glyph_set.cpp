#include "screen/glyph_set.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "screen/bar_cells.h"
#include "screen/cp437.h"
#include "screen/glyphs.h"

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

    // The character in the codeset, shift sequences and all, or "" when
    // the codeset lacks it.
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
        return std::string(out, static_cast<std::size_t>(outPtr - out));
    }

    // A glyph of code page 437 in the codeset, or "" when the codeset
    // lacks it. Only one byte is taken: the width of a longer one cannot be
    // relied on, and a glyph two columns wide would push the rest of its
    // row along.
    std::string convertGlyph(std::string_view utf8) {
        std::string result = convert(utf8);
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

// The C0 and C1 controls and DEL, the surrogates, and what lies beyond
// Unicode: never a character a terminal may be sent.
constexpr bool isNoCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

std::string utf8Of(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return text;
}

// A character of a name as the codeset has it. Its width was settled when
// the name was read, so the bytes may be several; none of them may be a
// control, which could steer the terminal.
std::string characterIn(Converter& converter, std::string_view utf8) {
    std::string text = converter.convert(utf8);
    const bool steers = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return text.empty() || steers ? "?" : text;
}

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

struct GlyphSet::Tables {
    // The 256 glyphs, then the bar's two cells without colours; none for
    // UTF-8, whose texts are the glyphs' own.
    std::vector<std::string> texts;
    // Towards the codeset; none for UTF-8, which is the glyphs' own.
    std::unique_ptr<Converter> converter;
    // The characters of names met so far, each converted once; a map keeps
    // the texts it hands out where they are.
    std::map<char32_t, std::string> characters;

    std::string_view text(std::size_t index) const {
        if (!texts.empty()) {
            return texts[index];
        }
        return index == kBarToDo   ? shadeGlyph()
               : index == kBarDone ? squareGlyph()
                                   : cp437ToUtf8(static_cast<std::uint8_t>(index));
    }

    std::string_view character(char32_t c) {
        auto found = characters.find(c);
        if (found == characters.end()) {
            std::string text = isNoCharacter(c) ? "?"
                               : converter      ? characterIn(*converter, utf8Of(c))
                                                : utf8Of(c);
            found = characters.emplace(c, std::move(text)).first;
        }
        return found->second;
    }
};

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

GlyphSet::GlyphSet() : tables_{std::make_shared<Tables>()} {}

GlyphSet GlyphSet::forCodeset(std::string_view codeset) {
    if (isUtf8(codeset)) {
        return GlyphSet();
    }
    auto tables = std::make_shared<Tables>();
    tables->converter = std::make_unique<Converter>(codeset);
    Converter& converter = *tables->converter;
    auto& texts = tables->texts;
    texts.resize(kBarDone + 1);
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        const std::string_view utf8 = cp437ToUtf8(b);
        std::string text = utf8 == " " ? std::string(" ") : converter.convertGlyph(utf8);
        texts[b] = text.empty() ? std::string(1, asciiLookAlike(b)) : text;
    }
    const std::string shade = converter.convertGlyph(shadeGlyph());
    const std::string square = converter.convertGlyph(squareGlyph());
    texts[kBarToDo] = shade.empty() ? "." : shade;
    texts[kBarDone] = square.empty() ? "#" : square;
    return GlyphSet(std::move(tables));
}

GlyphSet GlyphSet::forLocale() { return forCodeset(::nl_langinfo(CODESET)); }

std::string_view GlyphSet::glyph(std::uint8_t byte) const { return tables_->text(byte); }

// A character is converted the first time it is shown; the tables are
// shared, so every copy of the set keeps it from then on.
std::string_view GlyphSet::glyph(const Cell& cell) const {
    return cell.character == 0 ? glyph(cell.ch) : tables_->character(cell.character);
}

std::string_view GlyphSet::colourless(const Cell& cell, const CellMarks& marks) const {
    if (marks.role == CellRole::ProgressBar) {
        if (cell.colours == kBarToDoColours) {
            return tables_->text(kBarToDo);
        }
        if (cell.colours == kBarDoneColours) {
            return tables_->text(kBarDone);
        }
    }
    return glyph(cell);
}

}  // namespace quillfern
