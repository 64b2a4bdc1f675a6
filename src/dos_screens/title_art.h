// The program's name in large letters for the work screen's title block:
// three rows of 25 CP437 cells.
#pragma once

#include <array>
#include <string>

namespace quillfern {

// Each row exactly 25 bytes.
const std::array<std::string, 3>& titleArt();

}  // namespace quillfern
