#include "screen/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfern {
namespace {

// The keys that the reads give, in order: each read fed byte by byte, a
// read standing for the bytes that were waiting at once.
std::string keysOf(const std::vector<std::string>& reads) {
    KeyParser parser;
    for (const std::string& read : reads) {
        for (char byte : read) {
            parser.feed(static_cast<std::uint8_t>(byte));
        }
        parser.endOfRead();
    }
    std::string keys;
    while (const std::optional<std::uint8_t> key = parser.takeKey()) {
        keys.push_back(static_cast<char>(*key));
    }
    return keys;
}

TEST(KeyParser, KeysTypedAheadAreKeptAndOnlyTheRestOfASequenceWaitingWithItIsDropped) {
    struct Case {
        std::vector<std::string> reads;
        std::string keys;
    };
    const Case cases[] = {
        // Typed ahead in one read: every key, in order.
        {{"y3"}, "y3"},
        {{"\r", "n"}, "\rn"},
        // Arrows and function keys in their xterm, SS3 and Linux console
        // forms answer ESC; what follows in the read after their end is
        // typed ahead.
        {{"\x1b[Ay"}, "\x1by"},
        {{"\x1b[6~\r"}, "\x1b\r"},
        {{"\x1b[1;5D3"},
         "\x1b"
         "3"},
        // SS3 is ESC O and one byte, whatever follows.
        {{"\x1bOPn"}, "\x1bn"},
        {{"\x1bO2Q"}, "\x1bQ"},
        {{"\x1b[[Ay"}, "\x1by"},
        // Alt with a key sends ESC and the key: the key is one of its own.
        {{"\x1bxY"}, "\x1bxY"},
        // A lone ESC, and one whose sequence comes in a later read: the
        // later bytes are keys of their own.
        {{"\x1b"}, "\x1b"},
        {{"\x1b", "[A"}, "\x1b[A"},
        {{"y\x1b", "3"},
         "y\x1b"
         "3"},
        // A control byte breaks a sequence off and is a key itself; so is
        // an ESC, which begins the next one.
        {{"\x1b[1\r"}, "\x1b\r"},
        {{"\x1b[1\x1b[Bq"}, "\x1b\x1bq"},
        // Bytes beyond ASCII are keys like any other.
        {{"\xc3\xa9"}, "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& read : c.reads) {
            shown += ::testing::PrintToString(read) + " ";
        }
        EXPECT_EQ(keysOf(c.reads), c.keys) << shown;
    }
}

}  // namespace
}  // namespace quillfern
