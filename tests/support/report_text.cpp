/*
 * Renders report lines through the program's own reportLine(), with a fixed locale and glyph set
 * so that the result does not depend on the test's environment.
 */
#include "support/report_text.h"

#include <optional>

#include "screen/glyph_set.h"
#include "screen/name_reader.h"
#include "screen/terminal_text.h"

namespace quillfern::testing {

std::string reportText(const ReportLine& line) {
    if (line.empty()) {
        return {};
    }
    static const NameReader names = NameReader::forLocaleNamed("C.UTF-8").value_or(NameReader());
    std::string text = reportLine(line.path, line.message, names, GlyphSet());
    // Takes off the line end.
    text.pop_back();
    return text;
}

std::vector<std::string> reportTexts(const std::vector<ReportLine>& lines) {
    std::vector<std::string> texts;
    for (const ReportLine& line : lines) {
        texts.push_back(reportText(line));
    }
    return texts;
}

}  // namespace quillfern::testing
