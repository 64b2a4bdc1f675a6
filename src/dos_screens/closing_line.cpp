/*
 * Finishes the current line, then prints one sentence on a fixed row in coloured pieces; each
 * piece sets its own colours, so whatever earlier output left in force does not matter.
 */
#include "dos_screens/closing_line.h"

#include <optional>

#include "dos_screens/printing.h"
#include "dos_screens/screen_rows.h"
#include "screen/console.h"

namespace quillfern {

void showClosingLine(Console& console) {
    console.endLine();
    console.moveTo(kClosingLineRow, std::nullopt);
    printIn(console, 7, 0, "  Thank you for using ");
    printIn(console, 9, 0, "Quillfern");
    printIn(console, 7, 0, ", another ");
    printIn(console, 15, 0, "Thistlewick");
    printIn(console, 7, 0, " production. ");
    console.endLine();
}

}  // namespace quillfern
