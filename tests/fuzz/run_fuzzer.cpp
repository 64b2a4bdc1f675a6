// libFuzzer target: any bytes at all as the input module of a whole run,
// on the real disk in a private directory, with every property a run must
// keep checked after it (see tests/faults/module_run_check.h). A broken
// property aborts, so libFuzzer keeps the input as a crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "support/module_run_check.h"

namespace {

std::string privateDirectory;

void removePrivateDirectory() {
    std::error_code error;
    std::filesystem::remove_all(privateDirectory, error);
}

// Made once per fuzzing process and removed when it exits.
const std::string& runDirectory() {
    if (privateDirectory.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
        pattern += "/quillfern-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        privateDirectory = pattern;
        std::atexit(removePrivateDirectory);
    }
    return privateDirectory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken =
        quillfern::testing::checkRunOnModule(runDirectory(), std::span(data, size));
    if (!broken.empty()) {
        std::fprintf(stderr, "quillfern fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
