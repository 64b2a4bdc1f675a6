#include "screen/name_reader.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cwchar>

namespace quillfern {

// A locale the reader reads in; one of its own is freed with it.
struct NameReader::Locale {
    locale_t handle;
    bool owned;

    Locale(locale_t h, bool own) : handle{h}, owned{own} {}
    ~Locale() {
        if (owned) {
            ::freelocale(handle);
        }
    }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;
};

namespace {

// The calling thread reads in `locale` while this lives: mbrtowc, iswprint
// and wcwidth take the thread's locale, and only wcwidth has no variant
// that is told one.
class LocaleScope {
public:
    explicit LocaleScope(locale_t locale) : previous_{::uselocale(locale)} {}
    ~LocaleScope() { ::uselocale(previous_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    locale_t previous_;
};

constexpr std::size_t kNoCharacter = static_cast<std::size_t>(-1);
constexpr std::size_t kCutShort = static_cast<std::size_t>(-2);

constexpr bool isPrintableAscii(char32_t c) { return c >= 0x20 && c < 0x7F; }

constexpr bool isUnicode(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

}  // namespace

NameReader NameReader::forLocale() {
    return NameReader(std::make_shared<const Locale>(LC_GLOBAL_LOCALE, false));
}

std::optional<NameReader> NameReader::forLocaleNamed(const char* name) {
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    return NameReader(std::make_shared<const Locale>(locale, true));
}

std::vector<NamePart> NameReader::parts(std::string_view name) const {
    std::vector<NamePart> parts;
    parts.reserve(name.size());
    if (!locale_) {
        for (std::size_t at = 0; at < name.size(); ++at) {
            parts.push_back(NamePart{at, 1});
        }
        return parts;
    }
    const LocaleScope reading(locale_->handle);
    std::mbstate_t state{};
    for (std::size_t at = 0; at < name.size();) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
        // A byte that starts no character, or one whose sequence the name
        // breaks off, stands alone; the next byte is read afresh. So does
        // one that the C library reads as a code point Unicode does not
        // have (glibc takes UTF-8 up to U+7FFFFFFF).
        if (length == kNoCharacter || length == kCutShort || !isUnicode(wide)) {
            state = std::mbstate_t{};
            parts.push_back(NamePart{at, 1});
            ++at;
            continue;
        }
        // A zero byte is the character 0, one byte long.
        const std::size_t taken = length == 0 ? 1 : length;
        parts.push_back(NamePart{at, taken, true, static_cast<char32_t>(wide),
                                 ::iswprint(static_cast<wint_t>(wide)) != 0, ::wcwidth(wide)});
        at += taken;
    }
    return parts;
}

std::vector<NameCell> NameReader::cells(std::string_view name) const {
    std::vector<NameCell> cells;
    const std::vector<NamePart> pieces = parts(name);
    cells.reserve(pieces.size());
    for (const NamePart& part : pieces) {
        if (!part.decoded) {
            cells.push_back(NameCell{static_cast<std::uint8_t>(name[part.offset])});
        } else if (!part.printable || part.columns != 1) {
            // A control would steer the terminal; a combining or a wide
            // character would move every cell after it.
            cells.push_back(NameCell{});
        } else if (isPrintableAscii(part.character)) {
            // Code page 437 shows printable ASCII as itself.
            cells.push_back(NameCell{static_cast<std::uint8_t>(part.character)});
        } else {
            cells.push_back(NameCell{'?', part.character});
        }
    }
    return cells;
}

}  // namespace quillfern
