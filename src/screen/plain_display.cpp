#include "screen/plain_display.h"

#include "screen/plain_text.h"
#include "screen/terminal_display.h"

namespace quillfern {

// A failed write has nobody left to tell: the output is the report.
void PlainDisplay::finish(const Console& console) { writeAll(fd_, renderPlainText(console)); }

}  // namespace quillfern
