// The one line a script reads on stderr, as the built program writes it
// in a script's setting (-q, stdout a file, stdin no terminal): the file
// it is about as the user can use it, then what happened, in the
// terminal's characters, in the C locale and in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/fault_helpers.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;

std::string module() { return text(modbuild::standardModule(3, 1200)); }

// "Ü", "ï", "ø", "é" in UTF-8.
const std::string kUnicodeName =
    "\xc3\x9cn\xc3\xaf"
    "c\xc3\xb8"
    "d\xc3\xa9.mod";

struct LineCase {
    const char* what;
    std::vector<std::string> files;  // made empty, or a module ("NAME=module"), or "6CHN"
    std::vector<std::string> args;
    std::string utf8;   // the line in C.UTF-8
    std::string plain;  // the line in the C locale; "" when the same
};

// Splits at the first '='. Without one, substr(0, npos) takes the whole entry as the name and the
// kind stays empty, which leads to the last branch: "o/x.mod" becomes an empty file, enough to
// count as an existing output.
void make(const TempDir& dir, const std::string& file) {
    const std::size_t at = file.find('=');
    const std::string name = file.substr(0, at);
    const std::string what = at == std::string::npos ? "" : file.substr(at + 1);
    if (what == "module") {
        dir.writeFile(name, module());
    } else if (what == "6CHN") {
        std::string six = module();
        // The tag is four bytes at offset 1080; replacing it with four others leaves the size and
        // the rest of the module as they were.
        six.replace(1080, 4, "6CHN");
        dir.writeFile(name, six);
    } else if (what == "cut") {
        // The header takes 1084 bytes and pattern 0 another 1024, up to 2108, so a file of 2500
        // bytes ends inside pattern 1, as the expected line says.
        dir.writeFile(name, module().substr(0, 2500));
    } else {
        dir.writeFile(name, std::string());
    }
}

TEST(StderrLines, EachNamesItsFileAsTheUserCanUseItInTheLocalesCharacters) {
    const LineCase cases[] = {
        {"a name searched for",
         {"song.mod=module"},
         {"nosuch", "1", "2"},
         "quillfern: nosuch.MOD: No file selected.",
         ""},
        {"a module of another kind",
         {"sub/six.mod=6CHN"},
         {"SUB/six", "o/", "1", "2"},
         "quillfern: sub/six.mod: Not a four-track module: its tag is 6CHN.",
         ""},
        {"an existing output not replaced",
         {"song.mod=module", "o/x.mod"},
         {"song", "o/x", "1", "2"},
         "quillfern: o/x.mod: was not replaced.",
         ""},
        {"an empty input",
         {"empty.mod"},
         {"empty", "o/", "1", "2"},
         "quillfern: empty.mod: Not present.",
         ""},
        {"an output directory that names nothing",
         {"song.mod=module"},
         {"song", "nodir/out", "1", "2"},
         "quillfern: nodir/OUT.MOD: Path Not Found.",
         ""},
        {"a module cut short",
         {"cut.mod=cut"},
         {"cut", "o/", "1", "2"},
         "quillfern: cut.mod: Not a complete module: the file ends inside pattern 1.",
         ""},
        {"a name of the locale's characters",
         {kUnicodeName},
         {kUnicodeName, "o/", "1", "2"},
         "quillfern: " + kUnicodeName + ": Not present.",
         "quillfern: \\xc3\\x9cn\\xc3\\xafc\\xc3\\xb8"
         "d\\xc3\\xa9.mod: Not present."},
        {"a name that would steer the terminal",
         {"a\x1b[2J.mod"},
         {"a\x1b[2J.mod", "o/", "1", "2"},
         "quillfern: a\\x1b[2J.mod: Not present.",
         ""},
        {"a line about no file",
         {"song.mod=module"},
         {"a", "b", "c", "1", "2"},
         "quillfern: Too many parameters.",
         ""},
    };
    for (const LineCase& c : cases) {
        for (const char* locale : {"C.UTF-8", "C"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + locale);
            TempDir dir;
            // Cases that give "o/" as output need this directory to exist. No case makes "nodir",
            // which is how the Path Not Found line comes about.
            dir.makeDirectory("o");
            for (const std::string& file : c.files) {
                make(dir, file);
            }
            ProcessRequest request;
            request.directory = dir.path();
            request.args = {"-q"};
            request.args.insert(request.args.end(), c.args.begin(), c.args.end());
            // With no terminal to ask, the question about an existing output gets no yes, and the
            // run ends with the line that it was not replaced.
            request.inputFromDevNull = true;
            request.environment = {std::string("LC_ALL=") + locale};
            const ProcessResult result = testing::runProcess(request);
            // Without a started process the checks below would compare nothing real, so the test
            // stops here.
            ASSERT_TRUE(result.started) << result.error;
            // Any failure status will do here; stop_report_test.cpp checks the exact ones.
            EXPECT_NE(result.exitStatus, 0);
            // Only the name with non-ASCII letters has a second form. The escape byte is written
            // as \x1b in both locales, so that case leaves plain empty and uses utf8 twice.
            const std::string& line =
                std::string(locale) == "C" && !c.plain.empty() ? c.plain : c.utf8;
            EXPECT_EQ(result.err, line + "\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

// A path typed whole stays whole; the codes that several of the system's
// errors share add the system's reason, made to happen here by the tests'
// preload: a read-only file system at the work file's creation, a name
// another program made before the rename, a read that meets the end of
// the input before its length. Row 25 keeps the screen's words.
TEST(StderrLines, WholePathsStayWholeAndSharedCodesAddTheSystemsReason) {
    struct ReasonCase {
        const char* what;
        std::vector<std::string> args;
        std::string faults;  // QUILLFERN_FAULTS for the preload; "" for none
        std::string line;    // "@" stands for the run's directory
        std::string row25;
    };
    const ReasonCase cases[] = {
        {"an absolute output",
         {"song", "@/nosub/x", "1", "2"},
         "",
         "quillfern: @/nosub/X.MOD: Path Not Found.",
         "Unexpected error: Path Not Found. Program terminated."},
        {"a read-only file system",
         {"song", "o/x", "1", "2"},
         "openat:1:EROFS",
         "quillfern: o/X.MOD: Permission Denied. (read-only file system)",
         "Unexpected error: Permission Denied. Program terminated."},
        {"a name made first by another program",
         {"song", "o/x", "1", "2"},
         "renameat2:1:EEXIST",
         "quillfern: o/X.MOD: Error Code : 58 . (another program made this name first)",
         "Unexpected error: Error Code : 58 . Program terminated."},
        {"an input that ends early",
         {"song", "o/x", "1", "2"},
         "pread:1:end",
         "quillfern: song.mod: Device I/O Error. (the input changed while it was read)",
         "Unexpected error: Device I/O Error. Program terminated."},
    };
    // A preload and AddressSanitizer do not mix: those rows wait for the
    // plain build.
    const bool preload =
        !testing::kBuiltWithSanitizers && !std::string(QUILLFERN_FILE_FAULTS).empty();
    std::string leftOut;
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.faults.empty() && !preload) {
            leftOut += std::string(leftOut.empty() ? "" : ", ") + c.what;
            continue;
        }
        TempDir dir;
        dir.makeDirectory("o");
        make(dir, "song.mod=module");
        const auto inDir = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
                text.replace(at, 1, dir.path());
            }
            return text;
        };
        // Without -q, so that the plain screen shows row 25 as well.
        ProcessRequest request;
        request.directory = dir.path();
        for (const std::string& arg : c.args) {
            request.args.push_back(inDir(arg));
        }
        request.inputFromDevNull = true;
        if (!c.faults.empty()) {
            request.environment = {std::string("LD_PRELOAD=") + QUILLFERN_FILE_FAULTS,
                                   "QUILLFERN_FAULTS=" + c.faults};
        }
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, inDir(c.line) + "\n");
        EXPECT_EQ(testing::lastLine(result.out), c.row25);
        EXPECT_EQ(dir.readFile("song.mod"), module());
        EXPECT_EQ(testing::workFilesIn(dir.at("o")), std::vector<std::string>{});
    }
    if (!leftOut.empty()) {
        GTEST_SKIP() << "the rows that need the file-faults preload (" << leftOut
                     << ") are left out: it was not built, or a sanitizer build and a preload "
                        "do not mix";
    }
}

}  // namespace
}  // namespace quillfern
