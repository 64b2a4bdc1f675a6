// Writing every byte of a text to a descriptor.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillfern {

// Writes all of `bytes`, going on after short writes and interruptions;
// false when the descriptor refuses them (or takes none). Only write() and
// errno, so it may run inside a signal handler: the terminal is given back
// from there.
bool writeAll(int fd, std::string_view bytes);

}  // namespace quillfern
