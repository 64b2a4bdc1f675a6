#include "dos_screens/title_art.h"

#include "screen/glyphs.h"

namespace quillfern {

namespace {

// Short names keep the rows below as wide as the art they draw.
constexpr char U = glyph::kUpperHalf;
constexpr char L = glyph::kLowerHalf;
constexpr char F = glyph::kFullBlock;

std::string row(std::initializer_list<char> cells) { return std::string(cells); }

}  // namespace

const std::array<std::string, 3>& titleArt() {
    // A large Q and F carry the ordinary letters between them:
    //  Q u i l l F e r n
    static const std::array<std::string, 3> art{
        row({' ', L, U, U, U, L,   ' ', ' ', ' ', ' ', ' ', ' ', ' ',
             ' ', F, U, U, U, ' ', ' ', ' ', ' ', ' ', ' ', ' '}),
        row({' ', F, ' ', ' ', ' ', F,   ' ', 'u', 'i', 'l', 'l', ' ', ' ',
             ' ', F, U,   U,   ' ', ' ', 'e', 'r', 'n', ' ', ' ', ' '}),
        row({' ', ' ', U,   U,   U,   L,   L,   ' ', ' ', ' ', ' ', ' ', ' ',
             ' ', U,   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}),
    };
    return art;
}

}  // namespace quillfern
