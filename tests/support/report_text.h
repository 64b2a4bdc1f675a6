// The lines a run leaves for stderr, as a UTF-8 terminal shows them.
#pragma once

#include <string>
#include <vector>

#include "core/report_line.h"

namespace quillfern::testing {

// "quillfern: PATH: MESSAGE" (or without a path) without its line end, the
// path read in C.UTF-8 and the message in UTF-8; "" for an empty line.
std::string reportText(const ReportLine& line);
// The same for each of `lines`.
std::vector<std::string> reportTexts(const std::vector<ReportLine>& lines);

}  // namespace quillfern::testing
