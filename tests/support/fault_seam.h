// A stand-in for the disk that lets a test make any single operation fail
// with any code, choose the free space the program sees, and read back
// every operation that ran. Everything else passes
// through to the real services it wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk_services.h"
#include "core/platform.h"

namespace quillfern {

enum class DiskOperation {
    SetFindArea,
    CurrentDirectory,
    FindFirst,
    FindNext,
    FreeSpace,
    FreeFileNumber,
    OpenForReading,
    CreateExclusive,
    ReadBlock,
    WriteBlock,
    CopyBlock,
    FileLength,
    CheckUnchanged,
    SyncFile,
    SyncDirectory,
    CloseFile,
    DeleteFile,
    RenameFile,
    ReplaceFile,
    CopyPermissions,
    ApplyDefaultPermissions,
    RealPath,
    SpelledOnDisk,
    CheckFinalName,
    CloseAll,
    CheckStillNamesInput,
    LockFile,
    LockFileNamed,
    WhereNow,
};

// "OpenForReading", "ReadBlock" ...: for messages of failed tests.
std::string_view operationName(DiskOperation op);

// One operation as it ran. For findNext, which answers yes or no, `code`
// is 0 for a yes and 53 for a no; a call that threw for want of memory has
// the code kOutOfMemory.
struct DiskCall {
    DiskOperation op = DiskOperation::SetFindArea;
    std::string name;           // the path argument: pattern, directory, file, `from`
    std::string secondName;     // `to` of renameFile and replaceFile
    FileNumber number = 0;      // the file number given, or the one freeFileNumber answered
    std::size_t byteCount = 0;  // the size of the block read, written or copied
    FileErrorCode code = file_error::kNone;
    bool injected = false;     // failed by a rule, without reaching the real service
    std::size_t stepSize = 0;  // the step of copyBlock, the block of readBlocks and writeBlocks

    bool operator==(const DiskCall&) const = default;
};

// How a transfer of several blocks that holds a failing unit fails: the
// blocks before that unit arrive for real and then the call fails, as a
// disk that fails part of the way (or stores what fits) does; or the
// whole call is refused with nothing moved, as some file systems and
// preloads refuse one call.
enum class BatchFault { PartWay, Refused };

// A unit of the data (a pattern, a chunk) that fails wherever it is
// moved: the unit that holds the byte `offset` of the file read (for
// CopyBlock, of the input) or written. A call that moves it alone (one
// block, or a copy of one step) fails `aloneTimes` times, from the first
// on; a call of several blocks that holds it fails `batchTimes` times, or
// every time for -1. So a run that moves each unit alone and one that
// moves several at once meet the same failures of that unit alone.
struct UnitFault {
    DiskOperation op = DiskOperation::ReadBlock;  // ReadBlock, WriteBlock or CopyBlock
    std::uint64_t offset = 0;
    FileErrorCode code = file_error::kDeviceIo;
    int aloneTimes = 0;
    int batchTimes = -1;
    BatchFault how = BatchFault::PartWay;
};

class FaultSeam : public DiskServices {
public:
    // The code that makes a rule throw std::bad_alloc, as a call that the
    // system could not make for want of memory does.
    static constexpr FileErrorCode kOutOfMemory = -1;

    explicit FaultSeam(DiskServices& real) : real_(real) {}

    // The (skip+1)-th call of `op` from now, and the `times - 1` calls
    // after it, fail with `code` (or throw, for kOutOfMemory). Several
    // rules may be active at once; each counts the calls on its own, and
    // the earliest set wins when two fall on the same call. A failed
    // findNext answers no. SetFindArea, FreeFileNumber and CloseAll cannot
    // fail; deleteFile never throws. A readBlocks or writeBlocks counts
    // as a ReadBlock or WriteBlock for each of its blocks: a rule that
    // falls on a block inside the run moves the blocks before it for real
    // and then fails, as a disk that fails part of the way does.
    void failOn(DiskOperation op, FileErrorCode code, int skip = 0, int times = 1);
    // The same with what the failure's detail says: its reason, and
    // whether a repeat could only hide it (an input that changed).
    void failOn(DiskOperation op, FileErrorCode code, FailureDetail detail, int skip = 0);
    // The (skip+1)-th lockFile or lockFileNamed from now finds the file
    // locked by another run.
    void lockedByAnotherRun(DiskOperation op, int skip = 0);
    // The (skip+1)-th createExclusive from now makes its file for real,
    // then fails with `code` as a call on the new descriptor would: the
    // file stays, closed, and `made` says so.
    void failAfterCreating(FileErrorCode code, int skip = 0);
    // The (skip+1)-th copyBlock from now moves the whole steps of its first
    // `arrived` bytes for real, then fails with `code`, as a disk that
    // fills in the middle of a transfer would. Counted apart from failOn.
    void failCopyPartWay(FileErrorCode code, std::size_t arrived, int skip = 0);
    void failUnit(const UnitFault& fault) { unitFaults_.push_back(fault); }
    // Runs `action` just before the (skip+1)-th call of `op` from now
    // reaches the real service: the moment for a test to play another
    // process that changes a file under the run.
    void beforeCall(DiskOperation op, std::function<void()> action, int skip = 0);
    // freeSpace then answers `bytes` for every directory without asking
    // the real service (a rule for FreeSpace still fails it).
    void setFreeSpace(std::uint64_t bytes) { freeSpace_ = bytes; }
    void passThroughFreeSpace() { freeSpace_.reset(); }

    const std::vector<DiskCall>& calls() const { return calls_; }
    int callCount(DiskOperation op) const;
    // The byte counts of the calls of `op`, in order.
    std::vector<std::size_t> byteCountsOf(DiskOperation op) const;
    void clearCalls() { calls_.clear(); }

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
    // Logged as one ReadBlock or WriteBlock with the run's size and step.
    FileErrorCode readBlocks(FileNumber number, std::span<std::uint8_t> buffer, std::size_t step,
                             std::size_t& done) override;
    FileErrorCode writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                              std::size_t step, std::size_t& done) override;
    FileErrorCode copyBlock(FileNumber from, FileNumber to, std::size_t count, std::size_t step,
                            std::size_t& moved) override;
    FileErrorCode fileLength(FileNumber number, std::int64_t& length) override;
    FileErrorCode syncFile(FileNumber number) override;
    // An injected failure gives the reason "injected fault (code N)".
    FileErrorCode syncDirectory(std::string_view directory, std::string& reason) override;
    FileErrorCode checkUnchanged(FileNumber number, std::int64_t length) override;
    FileErrorCode checkStillNamesInput(std::string_view path) override;
    FileErrorCode lockFile(FileNumber number, LockKind kind, bool& otherRun) override;
    FileErrorCode lockFileNamed(std::string_view path, LockKind kind, bool& otherRun) override;
    FileErrorCode whereNow(std::string_view directory, std::string& now) override;
    // An injected failure's own detail; the real one's otherwise.
    FailureDetail failureDetail(FileErrorCode code) override;
    FileErrorCode closeFile(FileNumber number) override;
    // An injected failure gives the reason "injected fault (code N)".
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
    struct Rule {
        DiskOperation op;
        FileErrorCode code;
        int skip;
        int times;
        FailureDetail detail{};
    };
    struct Hook {
        DiskOperation op;
        std::function<void()> action;
        int skip;
    };

    // Counts the call against every rule for `op`; the code to fail it
    // with when one fires.
    std::optional<FileErrorCode> takeFault(DiskOperation op);
    // Whether a lockedByAnotherRun rule takes this lock.
    bool takeOtherRun(DiskOperation op);
    void runHooks(DiskOperation op);
    template <typename RealCall>
    FileErrorCode pass(DiskCall call, RealCall real);
    template <typename RealCall>
    bool passYesNo(DiskCall call, RealCall real);
    // For a run of blocks: `real` moves the first `bytes` of them and
    // sets the bytes of the whole blocks that arrived.
    template <typename RealCall>
    FileErrorCode passBlocks(DiskCall call, std::size_t step, std::size_t& done, RealCall real);
    // Whether a failAfterCreating rule takes this createExclusive.
    std::optional<FileErrorCode> takeFaultAfterCreating();
    // A unit fault that falls on the call of `op` on file `number` moving
    // `count` bytes in steps of `step`: its code, and the bytes of the
    // whole steps before the unit that arrive for real first.
    struct UnitHit {
        FileErrorCode code;
        std::size_t before;
    };
    std::optional<UnitHit> takeUnitFault(DiskOperation op, FileNumber number, std::size_t count,
                                         std::size_t step);
    // Where each open file's next read or write falls, as the real
    // service keeps it.
    void advance(FileNumber number, std::size_t bytes) { positions_[number] += bytes; }

    DiskServices& real_;
    struct PartWay {
        FileErrorCode code;
        std::size_t arrived;
        int skip;
    };

    std::vector<Rule> rules_;
    std::vector<PartWay> partWay_;
    std::vector<Rule> afterCreating_;
    std::vector<Rule> otherRuns_;
    FailureDetail lastDetail_;
    std::vector<Hook> hooks_;
    std::vector<DiskCall> calls_;
    std::optional<std::uint64_t> freeSpace_;
    std::vector<UnitFault> unitFaults_;
    std::map<FileNumber, std::uint64_t> positions_;
};

}  // namespace quillfern
