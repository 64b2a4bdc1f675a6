/*
 * Multiplies the count of free physical pages by the page size and caps the product to fit 32
 * bits.
 */
#include "os/system_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillfern {

std::uint32_t SystemMemory::availableBufferMemory() {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        // Unknown: a machine without a tight limit.
        return std::numeric_limits<std::uint32_t>::max();
    }
    // Widened to 64 bits and capped before narrowing: 2097152 pages of 4096 bytes are 8 GiB, which
    // a bare cast would turn into 0.
    const std::uint64_t bytes = std::uint64_t(pages) * std::uint64_t(pageSize);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace quillfern
