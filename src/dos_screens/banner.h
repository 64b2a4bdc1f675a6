// The two lines every run starts with.
#pragma once

namespace quillfern {

class Console;

// An empty line, the name, family, version and date line, the notice line
// and another empty line, leaving the colour 7 on 0.
void printBanner(Console& console);

}  // namespace quillfern
