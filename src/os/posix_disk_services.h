// The disk services on a POSIX system: names are found without regard to
// case (see name_lookup.h), file numbers stand for descriptors that this
// object owns and closes.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk_services.h"

namespace quillfern {

// Owns one file descriptor; closing it is the owner's last act.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    int release();
    // Closes the descriptor now; the errno of a failed close, else 0.
    int close();

private:
    int fd_ = -1;
};

// Renames `from` to `to` unless `to` exists (any entry, a dangling link
// included), for file systems that know no RENAME_NOREPLACE. The errno of
// the failure, EEXIST for an existing target, else 0. When `to` was
// linked but `from` could not be unlinked, the rename counts as done and
// `fromLeft` says why `from` still stands.
int renameWithoutReplacing(const std::string& from, const std::string& to, std::string& fromLeft);

class PosixDiskServices : public DiskServices {
public:
    PosixDiskServices() = default;
    PosixDiskServices(const PosixDiskServices&) = delete;
    PosixDiskServices& operator=(const PosixDiskServices&) = delete;
    ~PosixDiskServices() override = default;

    void setFindArea(FindRecord& area) override;
    FileErrorCode currentDirectory(std::string& path) override;
    FileErrorCode findFirst(std::string_view pattern, std::uint8_t attributeMask) override;
    bool findNext() override;
    FileErrorCode freeSpace(std::string_view directory, std::uint64_t& bytes) override;

    FileNumber freeFileNumber() override;
    FileErrorCode openForReading(std::string_view name, FileNumber number) override;
    FileErrorCode createExclusive(std::string_view name, FileNumber number, bool& made) override;
    FileErrorCode readBlock(FileNumber number, std::span<std::uint8_t> buffer) override;
    FileErrorCode writeBlock(FileNumber number, std::span<const std::uint8_t> data) override;
    FileErrorCode readBlocks(FileNumber number, std::span<std::uint8_t> buffer, std::size_t step,
                             std::size_t& done) override;
    FileErrorCode writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                              std::size_t step, std::size_t& done) override;
    FileErrorCode copyBlock(FileNumber from, FileNumber to, std::size_t count, std::size_t step,
                            std::size_t& moved) override;
    FileErrorCode fileLength(FileNumber number, std::int64_t& length) override;
    FileErrorCode syncFile(FileNumber number) override;
    FileErrorCode syncDirectory(std::string_view directory, std::string& reason) override;
    FileErrorCode checkUnchanged(FileNumber number, std::int64_t length) override;
    FileErrorCode closeFile(FileNumber number) override;
    FileErrorCode deleteFile(std::string_view name, std::string& reason) override;
    FileErrorCode renameFile(std::string_view from, std::string_view to,
                             std::string& fromLeft) override;
    FileErrorCode replaceFile(std::string_view from, std::string_view to) override;
    FileErrorCode copyPermissions(std::string_view from, FileNumber number,
                                  std::string& groupLost) override;
    FileErrorCode applyDefaultPermissions(FileNumber number) override;
    FileErrorCode realPath(std::string_view name, std::string& path) override;
    using DiskServices::spelledOnDisk;
    FileErrorCode spelledOnDisk(std::string_view path, std::string& spelled,
                                bool& lastFound) override;
    FileErrorCode checkFinalName(std::string_view path, bool replacing) override;
    void closeAll() override;

private:
    // How one of the open operations finds its name and opens it.
    struct Opening;

    struct OpenFile {
        UniqueFd fd;
        off_t writeBackFrom = 0;    // where the next write-back hint starts
        timespec modifiedAtOpen{};  // what another writer would change
        off_t position = 0;         // where the next read or write begins
    };

    // Opens `name` the way `opening` says and gives it `number`; `made`,
    // when given, is set once the open has created the file.
    FileErrorCode openAs(std::string_view name, FileNumber number, const Opening& opening,
                         bool* made = nullptr);
    // Takes `number` for a freshly opened descriptor last modified at
    // `modified`, closing what the number stood for before.
    FileErrorCode adopt(FileNumber number, UniqueFd fd, timespec modified);
    void startWriteBack(OpenFile& file);
    const OpenFile* find(FileNumber number) const;
    OpenFile* findOpen(FileNumber number);

    std::map<FileNumber, OpenFile> files_;
    FindRecord ownArea_;
    FindRecord* area_ = &ownArea_;
    std::vector<FindRecord> matches_;
    std::size_t nextMatch_ = 0;
};

}  // namespace quillfern
