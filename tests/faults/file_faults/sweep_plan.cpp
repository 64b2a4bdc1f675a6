// Which runs the sweep makes: its scenarios, and for each call of a clean
// run the codes that call is failed with.
#include <map>
#include <set>

#include "faults/file_faults/sweep.h"
#include "modbuild/module_builder.h"

namespace quillfern::sweep {

namespace {

using testing::TempDir;

// A module with two patterns and a little sample data: every stage of a
// run, few calls.
void writeSong(const TempDir& dir, const std::string& name, bool fifteenSamples = false,
               std::size_t sampleBytes = 3000) {
    const modbuild::ModuleRecipe recipe = fifteenSamples
                                              ? modbuild::fifteenSampleRecipe(2, sampleBytes)
                                              : modbuild::standardRecipe(2, sampleBytes);
    dir.writeFile(name, modbuild::buildModule(recipe));
}

// Every system may answer these, whatever the call.
const Words kEveryCall = {"EIO", "ENOSPC", "EINTR", "EDQUOT", "EROFS", "ENOMEM", "EAGAIN"};

// A lookup's answer that a name names nothing (ENOENT, ENOTDIR,
// ENAMETOOLONG) is no failure: told so of a file that is there, the run
// may rightly write another beside it, which no rule here can judge. The
// unit tests take those answers; the sweep fails lookups, ELOOP among
// them: a link that leads round in a circle is there.
const Words kLookup = {"EACCES", "EOVERFLOW", "EBADF", "ELOOP"};

// The codes particular to each call, by the library's names for them.
const std::map<std::string, Words>& particularCodes() {
    static const std::map<std::string, Words> codes = {
        {"open",
         {"ENOENT", "EACCES", "EEXIST", "EMFILE", "ENFILE", "ELOOP", "EISDIR", "ETXTBSY", "ENXIO",
          "EPERM", "EFBIG"}},
        {"openat", {"ENOENT", "EACCES", "EEXIST", "EMFILE", "ENFILE", "ELOOP", "EISDIR"}},
        {"close", {"EBADF"}},
        {"read", {"EBADF", "EINVAL", "EISDIR", "short", "end"}},
        {"pread", {"EBADF", "EINVAL", "EISDIR", "ESPIPE", "short", "end"}},
        {"write", {"EBADF", "EINVAL", "EFBIG", "EPERM", "short"}},
        {"pwrite", {"EBADF", "EINVAL", "EFBIG", "EPERM", "ESPIPE", "short"}},
        {"lseek", {"ESPIPE", "EINVAL", "EOVERFLOW"}},
        {"fstat", {"EBADF", "EOVERFLOW"}},
        {"stat", kLookup},
        {"lstat", kLookup},
        {"fstatat", kLookup},
        {"statx", kLookup},
        {"access", {"EACCES", "ETXTBSY", "EPERM", "EINVAL"}},
        {"faccessat", {"EACCES", "ETXTBSY", "EPERM", "EINVAL"}},
        {"opendir", {"EACCES", "EMFILE", "ENFILE"}},
        {"fdopendir", {"EBADF", "ENOTDIR"}},
        {"readdir", {"EBADF", "EINVAL", "EOVERFLOW"}},
        {"closedir", {"EBADF"}},
        {"realpath", {"EACCES", "ENAMETOOLONG", "ELOOP"}},
        {"getcwd", {"ENOENT", "EACCES", "ERANGE", "ENAMETOOLONG"}},
        {"pathconf", {"EINVAL", "ENOENT", "EACCES", "ELOOP", "ENOTDIR"}},
        {"statvfs", {"ENOSYS", "EACCES", "ENOENT", "ENOTDIR", "ELOOP", "EOVERFLOW"}},
        {"fsync", {"EINVAL", "EBADF"}},
        {"fdatasync", {"EINVAL", "EBADF"}},
        {"sync_file_range", {"EINVAL", "ESPIPE", "EBADF"}},
        {"rename",
         {"EXDEV", "EEXIST", "ENOTEMPTY", "EBUSY", "EPERM", "EACCES", "ENOENT", "EISDIR",
          "EMLINK"}},
        {"renameat2",
         {"EINVAL", "EXDEV", "EEXIST", "ENOTEMPTY", "EBUSY", "EPERM", "EACCES", "ENOENT",
          "EISDIR"}},
        {"link", {"EPERM", "EOPNOTSUPP", "EMLINK", "EXDEV", "EEXIST", "EACCES", "ENOENT"}},
        {"unlink", {"EBUSY", "EPERM", "EACCES", "EISDIR", "ENOENT"}},
        {"unlinkat", {"EBUSY", "EPERM", "EACCES", "EISDIR", "ENOENT"}},
        {"renameat", {"EXDEV", "EBUSY", "EPERM", "EACCES", "ENOENT", "EISDIR", "ENOTEMPTY"}},
        {"linkat", {"EPERM", "EOPNOTSUPP", "EMLINK", "EXDEV", "EEXIST", "EACCES", "ENOENT"}},
        {"flock", {"ENOLCK", "EOPNOTSUPP", "EINVAL", "EBADF"}},
        {"readlink", {"EACCES", "ENOENT", "EINVAL"}},
        {"fchmod", {"EPERM", "EBADF"}},
        {"fchown", {"EPERM", "EINVAL", "EBADF"}},
        {"listxattr", {"ENOTSUP", "ERANGE", "E2BIG", "EACCES"}},
        {"getxattr", {"ENODATA", "ENOTSUP", "ERANGE", "EACCES"}},
        {"fsetxattr", {"ENOTSUP", "EPERM", "ERANGE", "E2BIG", "EEXIST"}},
        {"copy_file_range",
         {"EXDEV", "EINVAL", "ENOSYS", "EOPNOTSUPP", "EBADF", "EFBIG", "EOVERFLOW", "short",
          "end"}},
        {"sendfile", {"EINVAL", "ENOSYS", "EBADF", "EOVERFLOW", "short", "end"}},
        {"splice", {"EINVAL", "EBADF", "EFBIG", "short", "end"}},
        {"fcntl", {"EBADF", "EINVAL", "EPERM"}},
        {"ftruncate", {"EINVAL", "EPERM", "EFBIG"}},
    };
    return codes;
}

Words codesOf(const std::string& function) {
    Words codes = kEveryCall;
    const auto& particular = particularCodes();
    if (const auto it = particular.find(function); it != particular.end()) {
        codes.insert(codes.end(), it->second.begin(), it->second.end());
    }
    return codes;
}

std::string rule(const std::string& function, unsigned long call, const std::string& code,
                 bool fromThenOn = false) {
    return function + ":" + std::to_string(call) + (fromThenOn ? "+" : "") + ":" + code;
}

}  // namespace

std::vector<Scenario> scenarios(bool full) {
    std::vector<Scenario> list = {
        {"a new output",
         {"song", "out", "1", "2"},
         "",
         [](const TempDir& dir) { writeSong(dir, "SONG.MOD"); }},
        {"in place",
         {"song", "1", "2"},
         "\r",
         [](const TempDir& dir) { writeSong(dir, "SONG.MOD"); }},
    };
    if (!full) {
        return list;
    }
    const std::vector<Scenario> more = {
        {"replacing another file",
         {"song", "out", "1", "2"},
         "y",
         [](const TempDir& dir) {
             writeSong(dir, "SONG.MOD");
             dir.writeFile("out.mod", std::string("an older module"));
         }},
        {"in other directories",
         {"mods/song", "sub/out", "1", "2"},
         "",
         [](const TempDir& dir) {
             writeSong(dir, "mods/SONG.MOD");
             dir.makeDirectory("sub");
         }},
        {"in place through a link",
         {"song", "1", "2"},
         "\r",
         [](const TempDir& dir) {
             writeSong(dir, "real/song.mod");
             dir.makeSymlink("real/song.mod", "SONG.MOD");
         }},
        {"a 15-sample module in place",
         {"song", "1", "2"},
         "\r",
         [](const TempDir& dir) { writeSong(dir, "SONG.MOD", true); }},
        // Sample data that grows to transfers of several chunks, the
        // longest copied through the program's own pipe where the files
        // lie on ext4 or tmpfs.
        {"samples in transfers of several chunks",
         {"song", "out", "1", "2"},
         "",
         [](const TempDir& dir) { writeSong(dir, "SONG.MOD", false, 400000); }},
        {"quietly, answered by -y",
         {"-q", "-y", "song", "1", "2"},
         "",
         [](const TempDir& dir) { writeSong(dir, "SONG.MOD"); }},
    };
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

std::vector<Case> casesFor(const CallCounts& counts, bool full) {
    std::vector<Case> cases;
    for (const auto& [function, count] : counts) {
        for (unsigned long call = 1; call <= count; ++call) {
            for (const std::string& code : codesOf(function)) {
                cases.push_back({rule(function, call, code)});
                if (!full) {
                    continue;
                }
                // An interrupt that never ends is no fault a system gives.
                if (code != "EINTR") {
                    cases.push_back({rule(function, call, code, true)});
                }
                // The clean-up meets a second fault: no removal works.
                cases.push_back({rule(function, call, code) + "," + rule("unlink", 1, "EIO", true) +
                                 "," + rule("unlinkat", 1, "EIO", true)});
            }
        }
    }
    return cases;
}

}  // namespace quillfern::sweep
