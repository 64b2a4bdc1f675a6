/*
 * Gives a test a real directory on disk and the entries it needs there. The constructor creates
 * the directory and keeps its path in path_, the file helpers join a relative name to it through
 * at(), and the destructor deletes the tree. Helpers that create or change entries abort through
 * fail() when the system refuses, while readFile(), exists() and mode() answer with an empty,
 * false or zero value. CurrentDirectoryScope changes the directory of the whole process, so nested
 * scopes must end in reverse order.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillfern::testing {

namespace {

// abort() runs no destructors, so the directory of a failing test stays on disk.
[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::abort();
}

// A test may leave directories closed to everyone; the owner's bits are
// given back before the removal so that it can enter and empty them.
void openUpDirectories(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // is_directory() follows links, so the second test keeps the chmod away from whatever a
        // link points to, perhaps outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            // The iterator enters a directory only on the next increment, so the bits added here
            // arrive just in time for it to be read.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += "/quillfern-test-XXXXXX";
    // mkdtemp() replaces the six X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp " + pattern);
    }
    // Through any link in $TMPDIR, so that paths compare with realpath's.
    std::error_code error;
    path_ = std::filesystem::canonical(pattern, error).string();
    if (error) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    openUpDirectories(path_);
    std::filesystem::remove_all(path_, error);
}

std::string TempDir::at(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void TempDir::writeFile(std::string_view relative, std::string_view bytes) const {
    // For "a/b/c.txt" this makes "a/b"; a name without a slash needs no directory.
    if (const std::size_t slash = relative.rfind('/'); slash != std::string_view::npos) {
        makeDirectory(relative.substr(0, slash));
    }
    std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("write " + at(relative));
    }
}

void TempDir::writeFile(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
    writeFile(relative,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::readFile(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDir::makeDirectory(std::string_view relative) const {
    std::error_code error;
    std::filesystem::create_directories(at(relative), error);
    if (error) {
        fail("mkdir " + at(relative));
    }
}

void TempDir::setMode(std::string_view relative, mode_t mode) const {
    if (::chmod(at(relative).c_str(), mode) != 0) {
        fail("chmod " + at(relative));
    }
}

void TempDir::makeSymlink(std::string_view target, std::string_view relative) const {
    if (::symlink(std::string(target).c_str(), at(relative).c_str()) != 0) {
        fail("symlink " + at(relative));
    }
}

void TempDir::makeFifo(std::string_view relative) const {
    if (::mkfifo(at(relative).c_str(), 0644) != 0) {
        fail("mkfifo " + at(relative));
    }
}

bool TempDir::exists(std::string_view relative) const {
    struct stat info {};
    return ::lstat(at(relative).c_str(), &info) == 0;
}

mode_t TempDir::mode(std::string_view relative) const {
    struct stat info {};
    if (::lstat(at(relative).c_str(), &info) != 0) {
        // A missing entry gives 0, just as an entry with mode 0000 does; exists() tells them
        // apart.
        return 0;
    }
    return info.st_mode & 07777;
}

// An open descriptor still leads back after the old directory is renamed or deleted, which a
// stored path would not.
CurrentDirectoryScope::CurrentDirectoryScope(const std::string& directory)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || ::chdir(directory.c_str()) != 0) {
        fail("chdir " + directory);
    }
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    if (::fchdir(previous_) != 0) {
        std::perror("fchdir");
    }
    ::close(previous_);
}

}  // namespace quillfern::testing
