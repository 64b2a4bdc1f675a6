// How the locale reads the bytes of a file name: which of them form
// characters of its codeset, which of those are printable, and how many
// columns each takes. To the system a name is only bytes; the user reads it
// in the character set of the locale they chose, so the screen shows it so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quillfern {

// One piece of a name: the bytes of one character, or one byte that is no
// character of the codeset.
struct NamePart {
    std::size_t offset = 0;
    std::size_t length = 1;
    bool decoded = false;    // the bytes form a character of the codeset
    char32_t character = 0;  // which one, as a Unicode code point
    bool printable = false;  // neither a control nor unassigned (iswprint)
    int columns = -1;        // as wcwidth counts them: 0 combining, 2 wide
    friend bool operator==(const NamePart&, const NamePart&) = default;
};

// One column of a name on the screen: a code page 437 byte, or a
// character one column wide.
struct NameCell {
    std::uint8_t byte = '?';  // shown when `character` is 0
    char32_t character = 0;
    friend bool operator==(const NameCell&, const NameCell&) = default;
};

class NameReader {
public:
    // Reads no byte as a character: every byte is shown as its code page
    // 437 glyph, as DOS showed names.
    NameReader() = default;
    // The locale the program runs in (LC_CTYPE as setlocale left it), also
    // as it is changed later.
    static NameReader forLocale();
    // The locale of that name ("C.UTF-8", "en_US.ISO-8859-1"); nothing
    // when it is not installed.
    static std::optional<NameReader> forLocaleNamed(const char* name);

    // The name in pieces, in order, every byte in exactly one of them.
    std::vector<NamePart> parts(std::string_view name) const;
    // The name as the screen shows it, one cell a part: a printable
    // character one column wide as itself, any other character as "?",
    // and a byte that is no character as its code page 437 glyph.
    std::vector<NameCell> cells(std::string_view name) const;

private:
    struct Locale;
    explicit NameReader(std::shared_ptr<const Locale> locale) : locale_{std::move(locale)} {}

    // Empty: no byte is read as a character.
    std::shared_ptr<const Locale> locale_;
};

}  // namespace quillfern
