#include "errors/unexpected_failure.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// The stderr line may name any file: no byte of the name may steer the
// terminal, while legible names stay as they are.
TEST(UnexpectedFailure, NamesOnStderrCarryNoControlBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/SONG.MOD", "/home/ann/SONG.MOD"},
        {"caf\xc3\xa9 \xe6\x9b\xb2.mod", "caf\xc3\xa9 \xe6\x9b\xb2.mod"},
        {"a\x1b]0;pwned\x07.mod", "a\\x1b]0;pwned\\x07.mod"},
        {"x\x9b"
         "2J",
         "x\\x9b2J"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\xc2\\x9b2J"},
        {"tab\there", "tab\\x09here"},
        {"del\x7f", "del\\x7f"},
        {"cut\xe6\x9b", "cut\\xe6\\x9b"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(printableName(name), shown);
    }
}

}  // namespace
}  // namespace quillfern
