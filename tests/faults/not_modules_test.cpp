// Whole runs of the built program in a download folder where most files
// only look like modules by their names: each is refused before anything
// is written, with status 1, and the one real module among them is still
// swapped.
#include <gtest/gtest.h>

#include <algorithm>

#include "modbuild/module_builder.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::directoryEntries;
using testing::outputLines;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::runProcess;
using testing::TempDir;
using testing::text;

// Each signed sample byte becomes one char with its bits kept, so the string can hold zeros and
// values above 0x7f; its size, not a terminator, marks the end.
std::string randomBytes(std::size_t length, std::uint32_t seed) {
    const std::vector<std::int8_t> bytes = modbuild::rawSampleData(length, seed);
    return std::string(bytes.begin(), bytes.end());
}

// This is 109 bytes of text, so the file ends long before offset 1080, where a module's
// four-letter tag stands.
std::string goModule() {
    return "module example.org/mixer\n\ngo 1.22\n\nrequire (\n"
           "\tgithub.com/gdamore/tcell/v2 v2.7.4\n\tgolang.org/x/sys v0.20.0\n)\n";
}

std::string readme() {
    std::string text;
    // Each line is 66 bytes, so the loop stops after 38 lines at 2508 bytes: long enough that
    // ordinary text lies where the tag would be.
    while (text.size() < 2500) {
        text += "These tunes were collected from the bulletin board in the spring.\n";
    }
    return text;
}

std::string pngImage() {
    const char header[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\x06\0\0\0";
    // The header holds zeros, so its length must be passed: built from the pointer alone, the
    // string would stop after the 8 signature bytes. The 1 taken off is the literal's own
    // terminator, which leaves 29 bytes before the random ones.
    return std::string(header, sizeof header - 1) + randomBytes(3000, 99);
}

struct Download {
    const char* name;
    std::string bytes;
};

// Only the last entry is a real module. Both tests pick it out by the name "tune.mod", so a new
// name here must be changed there too.
std::vector<Download> downloadFolder() {
    return {
        {"junk.mod", randomBytes(5000, 4)},
        {"go.mod", goModule()},
        {"readme.mod", readme()},
        {"cover.mod", pngImage()},
        {"tune.mod", text(modbuild::buildModule(modbuild::fifteenSampleRecipe(3, 4000)))},
    };
}

const std::string kRefusal =
    "Not a four-track module: it has no module tag and no 15-sample header.";

// What stands before the closing line: the refusal, an empty line, the end.
bool refusedWithItsReason(const std::vector<std::string>& lines) {
    const auto at = std::find(lines.begin(), lines.end(), kRefusal);
    // The distance check comes first because at[1] and at[2] are read after it: a refusal at index
    // 5 needs at least 8 lines.
    return at != lines.end() && lines.end() - at > 2 && at[1].empty() && at[2] == "End of program.";
}

TEST(NotModules, FilesThatOnlyLookLikeModulesAreRefusedAndNothingIsWritten) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "to a new output");
        TempDir dir;
        const std::vector<Download> files = downloadFolder();
        for (const Download& file : files) {
            dir.writeFile(file.name, file.bytes);
        }
        // Listed once the folder is full and before the first run. The refused files share this
        // folder, so a file left by one run also fails the runs after it.
        const std::vector<std::string> before = directoryEntries(dir.path());
        for (const Download& file : files) {
            if (std::string(file.name) == "tune.mod") {
                continue;
            }
            SCOPED_TRACE(file.name);
            ProcessRequest request;
            request.directory = dir.path();
            request.args = inPlace ? std::vector<std::string>{file.name, "1", "2"}
                                   : std::vector<std::string>{file.name, "out", "1", "2"};
            request.input = "\r";
            const ProcessResult result = runProcess(request);
            // Without a started process the status and output mean nothing, so the test stops
            // here.
            ASSERT_TRUE(result.started) << result.error;
            EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
            EXPECT_TRUE(refusedWithItsReason(outputLines(result.out))) << result.out;
            EXPECT_TRUE(testing::hasLine(result.out, testing::kClosingLine)) << result.out;
            EXPECT_FALSE(testing::hasLine(result.out, testing::kCompletedText));
            // A script reads the reason on stderr.
            EXPECT_EQ(result.err, "quillfern: " + std::string(file.name) + ": " + kRefusal + "\n");
            EXPECT_EQ(directoryEntries(dir.path()), before);
            // The listing cannot show an overwritten input, so the bytes are compared as well;
            // EXPECT_TRUE keeps binary data out of the failure message.
            EXPECT_TRUE(dir.readFile(file.name) == file.bytes) << "the input changed";
        }
    }
}

TEST(NotModules, TheRealModuleAmongThemIsStillSwapped) {
    TempDir dir;
    for (const Download& file : downloadFolder()) {
        dir.writeFile(file.name, file.bytes);
    }
    ProcessRequest request;
    request.directory = dir.path();
    request.args = {"tune.mod", "out", "1", "2"};
    const ProcessResult result = runProcess(request);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const std::vector<std::uint8_t> input = testing::fileBytes(dir.at("tune.mod"));
    const testing::PatternStretch stretch = testing::patternStretchOf(input, true);
    // The expected bytes are worked out from the input on disk, and an empty string means that no
    // difference was found.
    EXPECT_EQ(testing::firstDifference(testing::expectedSwap(input, stretch, 1, 2),
                                       testing::fileBytes(dir.at("OUT.MOD")), stretch),
              "");
}

}  // namespace
}  // namespace quillfern
