// The line every run that the program ends itself closes with.
#pragma once

namespace quillfern {

class Console;

// An empty line, then the closing line printed on row 24, whatever came
// before; its line end scrolls it up to row 23.
void showClosingLine(Console& console);

}  // namespace quillfern
