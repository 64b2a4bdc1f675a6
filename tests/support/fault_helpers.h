// What the fault tests share: the modules they run on and the swap each
// must give, a look at what a directory holds afterwards, and a small
// tmpfs for a file system that really runs full.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"

namespace quillfern::testing {

// The texts on row 25 and above it that the fault tests look for.
inline constexpr std::string_view kDiskFullLine =
    "Unexpected error: Disk Full. Program terminated.";
inline constexpr std::string_view kTooManyFilesRetryLine =
    "Unexpected error: Too Many Files. Program retry.";
inline constexpr std::string_view kTooManyFilesEndLine =
    "Unexpected error: Too Many Files. Program terminated.";
inline constexpr std::string_view kAccessErrorLine =
    "Unexpected error: Path/File Access Error. Program terminated.";
inline constexpr std::string_view kPermissionDeniedLine =
    "Unexpected error: Permission Denied. Program terminated.";
inline constexpr std::string_view kOutOfMemoryLine =
    "Insufficient Memory. Clear off more Conventional memory and try again.";
inline constexpr std::string_view kNoRoomLine = "Insufficient disk space for track swapping.";
inline constexpr std::string_view kNoFileLine = "No file selected. Please try again. Thank you.";
inline constexpr std::string_view kClosingLine =
    "  Thank you for using Quillfern, another Thistlewick production.";
inline constexpr std::string_view kCompletedText = "Track Swapping Completed";

// The module the recipe builds after a correct exchange of trackA and
// trackB (1 to 4): the same bytes, with the two tracks' cells changed
// places in every stored pattern. Made with the builder alone, so it
// owes nothing to the program's own reading of a module.
std::vector<std::uint8_t> swappedModule(modbuild::ModuleRecipe recipe, int trackA, int trackB);

// A whole file read or written at an absolute path; reading gives ""
// when the file cannot be read.
std::string fileText(const std::string& path);
bool writeText(const std::string& path, std::string_view bytes);

// The names in `directory` that begin with "Qlf Fern": work files.
std::vector<std::string> workFilesIn(const std::string& directory);

// Whether the screen text holds `line` as one of its lines.
bool hasLine(const std::string& screenText, std::string_view line);

// A tmpfs of a given size mounted on a directory for the object's life.
// Mounting needs root (or a mount namespace); when it cannot be had,
// mounted() is false and why() says what refused it.
class TmpfsMount {
public:
    TmpfsMount(const std::string& directory, std::uint64_t sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    // Mounts it again read-only, with what it holds now; false when refused.
    bool makeReadOnly();
    const std::string& why() const { return why_; }
    const std::string& path() const { return directory_; }

private:
    std::string directory_;
    bool mounted_ = false;
    std::string why_;
};

// The bytes statvfs says an unprivileged writer may still use there, or
// nothing when it cannot be asked.
std::optional<std::uint64_t> freeBytes(const std::string& directory);

// Takes the file system's free space down to `leave` bytes with a file
// of allocated blocks at `path`; false when that could not be done.
bool fillLeaving(const std::string& path, std::uint64_t leave);

}  // namespace quillfern::testing
