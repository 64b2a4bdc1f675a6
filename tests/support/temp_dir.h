// A fresh directory for one test, removed with all it holds afterwards,
// and the few ways the tests need to fill it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillfern::testing {

class TempDir {
public:
    // Made under $TMPDIR, else /tmp. Aborts the test binary when it cannot
    // be made: nothing else would be meaningful.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's absolute path, without a closing '/'.
    const std::string& path() const { return path_; }
    // `relative` inside the directory.
    std::string at(std::string_view relative) const;

    // Makes the directories of `relative` that are missing first.
    void writeFile(std::string_view relative, std::string_view bytes) const;
    void writeFile(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string readFile(std::string_view relative) const;
    // Makes every missing directory of `relative`.
    void makeDirectory(std::string_view relative) const;
    void setMode(std::string_view relative, mode_t mode) const;
    // A symbolic link at `relative` whose contents are `target`, as given.
    void makeSymlink(std::string_view target, std::string_view relative) const;
    void makeFifo(std::string_view relative) const;
    // Any entry at all, dangling links included.
    bool exists(std::string_view relative) const;
    // The permission bits of the entry itself (not through links).
    mode_t mode(std::string_view relative) const;

private:
    std::string path_;
};

// Makes `directory` the current one for the scope's life and goes back to
// the previous one afterwards, even when that one has no name any more.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& directory);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    int previous_ = -1;
};

}  // namespace quillfern::testing
