/*
 * Gives the fault tests their expected modules, whole-file reads and writes, checks on directories
 * and screen text, and a small file system that can be filled up. A TmpfsMount is set up first;
 * fillLeaving then asks freeBytes how large a file must be to use up its space, and makeReadOnly
 * can shut out writers afterwards.
 */
#include "support/fault_helpers.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/posix_services.h"

namespace quillfern::testing {

std::vector<std::uint8_t> swappedModule(modbuild::ModuleRecipe recipe, int trackA, int trackB) {
    const int stored = modbuild::storedPatternCount(recipe);
    // Patterns the module stores beyond those in the recipe are added first, so that the loop
    // below swaps their tracks too: with 2 given and 4 stored, patterns 2 and 3 are added.
    for (int p = static_cast<int>(recipe.patterns.size()); p < stored; ++p) {
        recipe.patterns.push_back(modbuild::distinctPattern(p));
    }
    for (modbuild::Pattern& pattern : recipe.patterns) {
        for (int row = 0; row < modbuild::kRows; ++row) {
            const auto a = modbuild::cell(pattern, row, trackA - 1);
            const auto b = modbuild::cell(pattern, row, trackB - 1);
            std::swap_ranges(a.begin(), a.end(), b.begin());
        }
    }
    return modbuild::buildModule(recipe);
}

std::string fileText(const std::string& path) {
    // In large reads: the tests read modules of megabytes many times over,
    // in sanitizer builds too.
    std::string text;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char buffer[65536];
    for (ssize_t n; fd.get() >= 0 && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool writeText(const std::string& path, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return modbuild::writeFile(path, std::span<const std::uint8_t>(data, bytes.size()));
}

std::vector<std::string> workFilesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing directory gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("Qlf Fern")) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool hasLine(const std::string& screenText, std::string_view line) {
    std::size_t start = 0;
    // The <= lets the piece after a final newline count as a line: "A\n" holds "A" and an empty
    // line.
    while (start <= screenText.size()) {
        std::size_t end = screenText.find('\n', start);
        if (end == std::string::npos) {
            end = screenText.size();
        }
        if (std::string_view(screenText).substr(start, end - start) == line) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

TmpfsMount::TmpfsMount(const std::string& directory, std::uint64_t sizeBytes)
    : directory_(directory) {
    std::error_code error;
    // A failure here shows up at the mount below, which needs the directory.
    std::filesystem::create_directories(directory, error);
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0777";
    if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = "mounting a tmpfs on " + directory + " was refused: " + std::strerror(errno) +
               " (it needs root or CAP_SYS_ADMIN)";
        return;
    }
    mounted_ = true;
}

bool TmpfsMount::makeReadOnly() {
    // A remount ignores source and type, hence the null pointers. The kernel refuses it while a
    // file there is open for writing.
    return mounted_ &&
           ::mount(nullptr, directory_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) {
        // Lazily, so that a child still inside cannot keep it mounted.
        ::umount2(directory_.c_str(), MNT_DETACH);
    }
}

std::optional<std::uint64_t> freeBytes(const std::string& directory) {
    struct statvfs info {};
    if (::statvfs(directory.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail counts units of f_frsize, not of f_bsize.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool fillLeaving(const std::string& path, std::uint64_t leave) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const std::optional<std::uint64_t> free = freeBytes(directory);
    if (!free || *free < leave) {
        return false;
    }
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return false;
    }
    const off_t size = static_cast<off_t>(*free - leave);
    // Allocates real blocks; merely setting the length would leave a hole that takes no space.
    if (size > 0 && ::fallocate(fd.get(), 0, 0, size) != 0) {
        return false;
    }
    // Succeeds on an exact match, so `leave` must suit the block size: with 4096-byte blocks,
    // 1048576 bytes free and 5000 to leave, 255 blocks are taken and 4096 bytes remain, which
    // gives false.
    return freeBytes(directory) == leave;
}

}  // namespace quillfern::testing
