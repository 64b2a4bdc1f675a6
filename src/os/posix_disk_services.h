// The disk services on a POSIX system: names are found without regard to
// case (see name_lookup.h), file numbers stand for descriptors that this
// object owns and closes.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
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
// The same for two names in the directory open as `directory`.
int renameWithoutReplacingAt(int directory, const std::string& from, const std::string& to,
                             std::string& fromLeft);

// The outcome of a directory's sync that ended with `error` (0 for none),
// `reason` saying why it failed.
FileErrorCode directorySynced(int error, std::string& reason);

class PosixDiskServices : public DiskServices {
public:
    PosixDiskServices() = default;
    PosixDiskServices(const PosixDiskServices&) = delete;
    PosixDiskServices& operator=(const PosixDiskServices&) = delete;
    ~PosixDiskServices() override { closeAll(); }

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
    FileErrorCode checkStillNamesInput(std::string_view path) override;
    FileErrorCode lockFile(FileNumber number, LockKind kind, bool& otherRun) override;
    FileErrorCode lockFileNamed(std::string_view path, LockKind kind, bool& otherRun) override;
    FileErrorCode whereNow(std::string_view directory, std::string& now) override;
    FailureDetail failureDetail(FileErrorCode code) override;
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

    // A file the run keeps open to its end, past the close of its number:
    // for its lock, its lease, and to know it again by its device and
    // inode. An input is also watched for another writer.
    struct HeldFile {
        UniqueFd fd;
        dev_t device = 0;
        ino_t inode = 0;
        // The name it was first opened or locked by.
        std::string name;
        bool input = false;
        // The input as it was when first opened: the length its reads may
        // count on, and the times another writer would move.
        off_t length = 0;
        timespec modified{};
        timespec changed{};
        bool leased = false;
        // No lease, and times in whole seconds, which a writer in the same
        // second leaves as they were: what was read is hashed, and read
        // again at the end.
        bool hashing = false;
        std::uint64_t hash = 0;
        off_t hashedUpTo = 0;
    };

    // A pipe of the program's own for the kernel's copies, empty between
    // them: the source is spliced into its write end, its read end into
    // the output.
    struct CopyPipe {
        UniqueFd readEnd;
        UniqueFd writeEnd;
    };

    struct OpenFile {
        UniqueFd fd;
        // Whether copies into the file go through the program's pipe:
        // unknown until the first.
        enum class PipeCopies { Unknown, Yes, No } pipeCopies = PipeCopies::Unknown;
        off_t writeBackFrom = 0;  // where the next write-back hint starts
        off_t position = 0;       // where the next read or write begins
        off_t length = 0;         // its length when opened
        HeldFile* input = nullptr;
    };

    // The directory the work file was made in, by the text that named it.
    struct WorkDirectory {
        std::string path;
        UniqueFd fd;
        // Opened only to find names in: a sync needs another descriptor.
        bool forNamesOnly = false;
    };

    // Opens `name` the way `opening` says and gives it `number`; `made`,
    // when given, is set once the open has created the file.
    FileErrorCode openAs(std::string_view name, FileNumber number, const Opening& opening,
                         bool* made = nullptr);
    // Takes `number` for a freshly opened descriptor, closing what the
    // number stood for before.
    FileErrorCode adopt(FileNumber number, UniqueFd fd, const struct stat& info);
    // Knows the file just opened for reading as `number` by `name` as an
    // input: one already watched, or a new one, held, leased and watched.
    FileErrorCode watchInput(std::string_view name, OpenFile& file, const struct stat& info);
    HeldFile* heldFile(dev_t device, ino_t inode);
    // The hash of what the transfers read of an input, taking `bytes` read
    // from `offset`.
    void hashRead(HeldFile& input, off_t offset, std::span<const std::uint8_t> bytes);
    bool readsAsHashed(HeldFile& input);
    // Opens `path` and locks it, unless it is a file held already.
    FileErrorCode lockNewFile(const std::string& path, LockKind kind, bool& otherRun);
    // The work directory's descriptor when `name` lies in it, else -1.
    int workDirectoryOf(std::string_view name) const;
    FileErrorCode holdWorkDirectory(const std::string& directory);
    FileErrorCode createInWorkDirectory(std::string_view name, FileNumber number, bool& made);
    FileErrorCode renameInWorkDirectory(int directory, std::string_view from, std::string_view to,
                                        std::string& fromLeft);
    FileErrorCode replaceInWorkDirectory(int directory, std::string_view from, std::string_view to);
    FileErrorCode syncWorkDirectory(std::string& reason);
    // stat, or lstat when `followLast` is false, of `path`, found in the
    // work directory when it lies there: 0 or the errno.
    int statNamed(std::string_view path, struct stat& info, bool followLast);
    void startWriteBack(OpenFile& file);
    // The pipe for copies into `target`, made at the first; nothing where
    // copies into it go without one.
    CopyPipe* copyPipeFor(OpenFile& target);
    const OpenFile* find(FileNumber number) const;
    OpenFile* findOpen(FileNumber number);

    std::map<FileNumber, OpenFile> files_;
    std::vector<std::unique_ptr<HeldFile>> held_;
    WorkDirectory workDirectory_;
    CopyPipe copyPipe_;
    FindRecord ownArea_;
    FindRecord* area_ = &ownArea_;
    std::vector<FindRecord> matches_;
    std::size_t nextMatch_ = 0;
};

}  // namespace quillfern
