// The listing of what each track plays (-l): the module in one line, then
// a row for each track with its side, its notes and the samples they name,
// then which exchanges would change how the song plays, and what -a would
// add.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillfern {

struct SwapJob;

// The lines of the listing, without line ends, as code page 437 bytes like
// the console's cells (a name's bytes as they are), for the character set
// of the locale to show. `name` is the input as it was found. Reads the
// recognised header, ioBuffer (the sample records), trackTallies, the
// play analysis and what the file stores.
std::vector<std::string> trackListing(const SwapJob& job, std::string_view name);

}  // namespace quillfern
