// A whole platform of fakes around the real POSIX disk services, behind the
// fault seam, for running steps and whole runs inside the test process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/clock.h"
#include "core/disk_services.h"
#include "core/display.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/tones.h"
#include "screen/console.h"
#include "support/fakes.h"
#include "support/fault_seam.h"
#include "support/posix_services.h"

namespace quillfern::testing {

// `use` puts a part of the test's own in place of the rig's part for the
// same service (a display that watches each picture, a disk that times
// its calls, interrupts that arrive on cue); the other parts stay the
// rig's, and the rig's own part of that service stays at hand unused.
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

    TestRig() = default;
    // The platform refers to this rig's own parts.
    TestRig(const TestRig&) = delete;
    TestRig& operator=(const TestRig&) = delete;

    void use(Display& part) { put(parts_.display, part); }
    void use(Keyboard& part) { put(parts_.keyboard, part); }
    void use(Tones& part) { put(parts_.tones, part); }
    void use(DiskServices& part) { put(parts_.disk, part); }
    void use(BufferMemory& part) { put(parts_.memory, part); }
    void use(Interrupts& part) { put(parts_.interrupts, part); }
    void use(Clock& part) { put(parts_.clock, part); }

    RunResult run(const std::vector<std::string>& words) { return runQuillfern(platform, words); }

private:
    struct Parts {
        Display* display;
        Keyboard* keyboard;
        Tones* tones;
        DiskServices* disk;
        BufferMemory* memory;
        Interrupts* interrupts;
        Clock* clock;
    };
    Parts parts_{&display, &keyboard, &tones, &disk, &memory, &interrupts, &clock};

    // A platform's parts are references, set once: the platform is made
    // again in its place, so that whatever refers to `platform` sees the
    // new parts.
    template <typename Service>
    void put(Service*& slot, Service& part) {
        slot = &part;
        std::destroy_at(&platform);
        std::construct_at(
            &platform, Platform{console, *parts_.display, *parts_.keyboard, *parts_.tones,
                                *parts_.disk, *parts_.memory, *parts_.interrupts, *parts_.clock});
    }
};

}  // namespace quillfern::testing
