/*
 * Prints the start-up banner in coloured pieces; text stays on one line until endLine() ends it.
 */
#include "dos_screens/banner.h"

#include "dos_screens/printing.h"
#include "screen/console.h"

namespace quillfern {

void printBanner(Console& console) {
    console.endLine();
    printIn(console, 9, 0, "Quillfern  ");
    printIn(console, 14, 0, "Harbenlode  ");
    printIn(console, 9, 0, "Version 1.00  ");
    printIn(console, 7, 0, "22nd June 1993");
    console.endLine();
    printIn(console, 7, 0, "Exchanges two tracks of a ");
    printIn(console, 15, 0, "four-track MOD or NST module");
    // This piece also sets the colours that stay in force for whatever prints next.
    printIn(console, 7, 0, ", sample data untouched.");
    console.endLine();
    console.endLine();
}

}  // namespace quillfern
