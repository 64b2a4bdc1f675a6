// A whole platform of fakes around the real POSIX disk services, behind the
// fault seam, for running steps and whole runs inside the test process.
#pragma once

#include <string>
#include <vector>

#include "app/run.h"
#include "core/platform.h"
#include "os/posix_disk_services.h"
#include "screen/console.h"
#include "support/fakes.h"
#include "support/fault_seam.h"

namespace quillfern::testing {

struct TestRig {
    Console console;
    CountingDisplay display;
    FakeKeyboard keyboard;
    FakeTones tones;
    PosixDiskServices posixDisk;
    FaultSeam disk{posixDisk};
    FakeBufferMemory memory;
    FakeInterrupts interrupts;
    FakeClock clock;
    Platform platform{console, display, keyboard, tones, disk, memory, interrupts, clock};

    RunResult run(const std::vector<std::string>& words) { return runQuillfern(platform, words); }
};

}  // namespace quillfern::testing
