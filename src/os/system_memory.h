// How much memory a transfer buffer may take on this machine.
#pragma once

#include "core/platform.h"

namespace quillfern {

class SystemMemory : public BufferMemory {
public:
    // The physical memory that is free now, at most 4 GiB - 1.
    std::uint32_t availableBufferMemory() override;
};

}  // namespace quillfern
