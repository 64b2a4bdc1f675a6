/*
 * Stands in front of the real disk service, hands calls on to it, records them in calls_ and makes
 * chosen ones fail. Tests queue rules and hooks beforehand, and these are used up as matching
 * calls arrive. Simple calls run through pass, block reads and writes through passBlocks, while
 * copying and deleting take routes of their own. positions_ follows how far each file number has
 * really moved, so a fault tied to a file offset is met whatever the block sizes. A call is
 * recorded before its code is returned or turned into std::bad_alloc, so the record holds the
 * failing call too.
 */
#include "support/fault_seam.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>

namespace quillfern {

namespace {

DiskCall named(DiskOperation op, std::string_view name, FileNumber number = 0) {
    DiskCall call;
    call.op = op;
    call.name = name;
    call.number = number;
    return call;
}

DiskCall numbered(DiskOperation op, FileNumber number, std::size_t byteCount = 0) {
    DiskCall call;
    call.op = op;
    call.number = number;
    call.byteCount = byteCount;
    return call;
}

DiskCall twoNames(DiskOperation op, std::string_view from, std::string_view to) {
    DiskCall call = named(op, from);
    call.secondName = to;
    return call;
}

}  // namespace

std::string_view operationName(DiskOperation op) {
    // In the order of the enumeration.
    static constexpr std::array<std::string_view, 29> kNames{
        "SetFindArea",
        "CurrentDirectory",
        "FindFirst",
        "FindNext",
        "FreeSpace",
        "FreeFileNumber",
        "OpenForReading",
        "CreateExclusive",
        "ReadBlock",
        "WriteBlock",
        "CopyBlock",
        "FileLength",
        "CheckUnchanged",
        "SyncFile",
        "SyncDirectory",
        "CloseFile",
        "DeleteFile",
        "RenameFile",
        "ReplaceFile",
        "CopyPermissions",
        "ApplyDefaultPermissions",
        "RealPath",
        "SpelledOnDisk",
        "CheckFinalName",
        "CloseAll",
        "CheckStillNamesInput",
        "LockFile",
        "LockFileNamed",
        "WhereNow",
    };
    // The value of the enumerator is the index, so a new operation needs its name at the same
    // place in the table as in the enumeration. A value past the end gives "?".
    const auto index = static_cast<std::size_t>(op);
    return index < kNames.size() ? kNames[index] : std::string_view("?");
}

// Lets `skip` calls of the operation go by and then fails the next `times`: with skip 1 and times
// 2 the first call passes, the second and third fail, and the fourth passes again. A negative skip
// counts as 0, and a `times` of 0 or less adds no rule.
void FaultSeam::failOn(DiskOperation op, FileErrorCode code, int skip, int times) {
    if (times > 0) {
        rules_.push_back({op, code, std::max(skip, 0), times});
    }
}

// Fails a single call; takeFault keeps the detail when the rule fires, and failureDetail hands it
// out.
void FaultSeam::failOn(DiskOperation op, FileErrorCode code, FailureDetail detail, int skip) {
    rules_.push_back({op, code, std::max(skip, 0), 1, std::move(detail)});
}

// Makes no call fail: the rule's code is unused, and when it comes due the lock call merely
// reports another run.
void FaultSeam::lockedByAnotherRun(DiskOperation op, int skip) {
    otherRuns_.push_back({op, file_error::kNone, std::max(skip, 0), 1});
}

// Rules still skipping all count this call, but a single due rule is used up by it; a second due
// rule waits for the next call. Two rules with skip 0 thus mark two calls in a row.
bool FaultSeam::takeOtherRun(DiskOperation op) {
    bool taken = false;
    for (Rule& rule : otherRuns_) {
        if (rule.op != op) {
            continue;
        }
        if (rule.skip > 0) {
            --rule.skip;
        } else if (!taken) {
            taken = true;
            rule.times = 0;
        }
    }
    std::erase_if(otherRuns_, [](const Rule& rule) { return rule.times <= 0; });
    return taken;
}

// Unlike a failOn rule for CreateExclusive, which keeps the real call from being made, this one
// strikes once the file exists.
void FaultSeam::failAfterCreating(FileErrorCode code, int skip) {
    afterCreating_.push_back({DiskOperation::CreateExclusive, code, std::max(skip, 0), 1});
}

// Counts the same way as takeOtherRun: one due rule is used up per call, and the others stay due.
std::optional<FileErrorCode> FaultSeam::takeFaultAfterCreating() {
    std::optional<FileErrorCode> fault;
    for (Rule& rule : afterCreating_) {
        if (rule.skip > 0) {
            --rule.skip;
        } else if (!fault) {
            fault = rule.code;
            rule.times = 0;
        }
    }
    std::erase_if(afterCreating_, [](const Rule& rule) { return rule.times <= 0; });
    return fault;
}

// `arrived` is in bytes and is cut down to whole steps when the copy is made, so a value inside a
// step loses that step.
void FaultSeam::failCopyPartWay(FileErrorCode code, std::size_t arrived, int skip) {
    partWay_.push_back({code, arrived, std::max(skip, 0)});
}

int FaultSeam::callCount(DiskOperation op) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [op](const DiskCall& call) { return call.op == op; }));
}

std::vector<std::size_t> FaultSeam::byteCountsOf(DiskOperation op) const {
    std::vector<std::size_t> counts;
    for (const DiskCall& call : calls_) {
        if (call.op == op) {
            counts.push_back(call.byteCount);
        }
    }
    return counts;
}

// Asks the rules about one call, or about one block when passBlocks asks. Every rule for the
// operation counts it, so if two are due together the first gives the code and the second spends
// one of its times as well. That differs from takeOtherRun, where the second would wait.
std::optional<FileErrorCode> FaultSeam::takeFault(DiskOperation op) {
    std::optional<FileErrorCode> fault;
    for (Rule& rule : rules_) {
        if (rule.op != op) {
            continue;
        }
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (!fault) {
            fault = rule.code;
            // Also overwrites the detail of an earlier fault, so that failureDetail does not
            // answer with an old one.
            lastDetail_ = rule.detail;
        }
        --rule.times;
    }
    std::erase_if(rules_, [](const Rule& rule) { return rule.times <= 0; });
    return fault;
}

// Looks for a fault tied to a file offset within the bytes this call would move. A call of at most
// one step is `alone` and spends aloneTimes; a larger one spends batchTimes, so a batch can fail
// while a retry in single steps succeeds, or the other way round. A negative count never runs out.
std::optional<FaultSeam::UnitHit> FaultSeam::takeUnitFault(DiskOperation op, FileNumber number,
                                                           std::size_t count, std::size_t step) {
    const std::uint64_t position = positions_[number];
    const bool alone = count <= std::max<std::size_t>(step, 1);
    for (UnitFault& fault : unitFaults_) {
        if (fault.op != op || fault.offset < position || fault.offset >= position + count) {
            continue;
        }
        int& times = alone ? fault.aloneTimes : fault.batchTimes;
        if (times == 0) {
            continue;
        }
        if (times > 0) {
            --times;
        }
        // The bytes to let through before the fault. At position 0 with steps of 1024 and a fault
        // at offset 2500, a batch of 4096 moves 2048 bytes first; a batch that is Refused, or a
        // step alone, moves none.
        const std::size_t before =
            alone || fault.how == BatchFault::Refused
                ? 0
                : wholeSteps(static_cast<std::size_t>(fault.offset - position), step);
        return UnitHit{fault.code, before};
    }
    return std::nullopt;
}

// The action runs once, before the call that follows `skip` others of that operation.
void FaultSeam::beforeCall(DiskOperation op, std::function<void()> action, int skip) {
    hooks_.push_back({op, std::move(action), std::max(skip, 0)});
}

void FaultSeam::runHooks(DiskOperation op) {
    // Due actions are moved out and their hooks erased before one of them runs, so an action may
    // queue new hooks or call this object again without upsetting the loop over hooks_.
    std::vector<std::function<void()>> due;
    for (Hook& hook : hooks_) {
        // The count falls on each matching call and the action is due as it passes 0; the -1 left
        // behind marks the hook for erasing.
        if (hook.op == op && hook.skip-- == 0) {
            due.push_back(std::move(hook.action));
        }
    }
    std::erase_if(hooks_, [](const Hook& hook) { return hook.skip < 0; });
    for (const std::function<void()>& action : due) {
        action();
    }
}

template <typename RealCall>
FileErrorCode FaultSeam::pass(DiskCall call, RealCall real) {
    // Hooks run before the rules are asked, so a hook can queue a fault for this very call.
    runHooks(call.op);
    // An injected fault replaces the real call, which is then not made at all.
    if (const std::optional<FileErrorCode> fault = takeFault(call.op)) {
        call.code = *fault;
        call.injected = true;
    } else {
        call.code = real();
    }
    calls_.push_back(std::move(call));
    // Out of memory leaves as an exception, whether injected or real. The call is already in
    // calls_ by then.
    if (calls_.back().code == kOutOfMemory) {
        throw std::bad_alloc();
    }
    return calls_.back().code;
}

// Fits a yes-or-no answer into pass: "no" is recorded as kFileNotFound, and an injected code of
// any other kind than kNone also comes back as false.
template <typename RealCall>
bool FaultSeam::passYesNo(DiskCall call, RealCall real) {
    const FileErrorCode code = pass(
        std::move(call), [&] { return real() ? file_error::kNone : file_error::kFileNotFound; });
    return code == file_error::kNone;
}

// Counts failOn rules by block, not by call, so a rule strikes the same block whether blocks are
// moved singly or in a batch. With 10000 bytes in steps of 4096 there are 3 blocks; a rule with
// skip 2 lets 8192 bytes move for real and then gives its code.
template <typename RealCall>
FileErrorCode FaultSeam::passBlocks(DiskCall call, std::size_t step, std::size_t& done,
                                    RealCall real) {
    runHooks(call.op);
    done = 0;
    const std::size_t unit = std::max<std::size_t>(step, 1);
    // A single block of no bytes is still one call.
    const std::size_t blocks =
        std::max<std::size_t>((call.byteCount + unit - 1) / unit, call.stepSize == 0 ? 1 : 0);
    std::optional<FileErrorCode> fault;
    std::size_t passed = 0;
    // A fault tied to an offset goes first, and the failOn rules then do not count this call's
    // blocks.
    if (const std::optional<UnitHit> hit =
            takeUnitFault(call.op, call.number, call.byteCount, unit)) {
        fault = hit->code;
        passed = hit->before / unit;
    } else {
        while (passed < blocks && !(fault = takeFault(call.op))) {
            ++passed;
        }
    }
    if (!fault) {
        call.code = real(call.byteCount, done);
    } else {
        const std::size_t whole = std::min(passed * unit, call.byteCount);
        call.code = whole > 0 ? real(whole, done) : file_error::kNone;
        // If the real part fails by itself, its code stands and the call is not marked as
        // injected.
        if (call.code == file_error::kNone) {
            call.code = *fault;
            call.injected = true;
        }
    }
    // Moves on by what really arrived, and before the throw below, so that the position is right
    // for a retry.
    advance(call.number, done);
    calls_.push_back(std::move(call));
    if (calls_.back().code == kOutOfMemory) {
        throw std::bad_alloc();
    }
    return calls_.back().code;
}

// Recorded and passed on, with no hooks and no rules; freeFileNumber and closeAll work the same
// way.
void FaultSeam::setFindArea(FindRecord& area) {
    calls_.push_back(numbered(DiskOperation::SetFindArea, 0));
    real_.setFindArea(area);
}

FileErrorCode FaultSeam::currentDirectory(std::string& path) {
    return pass(named(DiskOperation::CurrentDirectory, ""),
                [&] { return real_.currentDirectory(path); });
}

FileErrorCode FaultSeam::findFirst(std::string_view pattern, std::uint8_t attributeMask) {
    return pass(named(DiskOperation::FindFirst, pattern),
                [&] { return real_.findFirst(pattern, attributeMask); });
}

bool FaultSeam::findNext() {
    return passYesNo(named(DiskOperation::FindNext, ""), [&] { return real_.findNext(); });
}

FileErrorCode FaultSeam::freeSpace(std::string_view directory, std::uint64_t& bytes) {
    return pass(named(DiskOperation::FreeSpace, directory), [&]() -> FileErrorCode {
        // A free space set by the test replaces the real answer, but a failOn rule still comes
        // before it, since pass asks the rules first.
        if (freeSpace_) {
            bytes = *freeSpace_;
            return file_error::kNone;
        }
        return real_.freeSpace(directory, bytes);
    });
}

FileNumber FaultSeam::freeFileNumber() {
    const FileNumber number = real_.freeFileNumber();
    calls_.push_back(numbered(DiskOperation::FreeFileNumber, number));
    return number;
}

FileErrorCode FaultSeam::openForReading(std::string_view name, FileNumber number) {
    // A file number starts again at offset 0 with each file opened on it; the old position would
    // misplace faults tied to offsets.
    positions_[number] = 0;
    return pass(named(DiskOperation::OpenForReading, name, number),
                [&] { return real_.openForReading(name, number); });
}

FileErrorCode FaultSeam::createExclusive(std::string_view name, FileNumber number, bool& made) {
    // Set first, because an injected refusal skips the real call that would fill it in.
    made = false;
    positions_[number] = 0;
    return pass(named(DiskOperation::CreateExclusive, name, number), [&] {
        const FileErrorCode code = real_.createExclusive(name, number, made);
        // Asked after the real creation, whether that worked or not, so a rule is counted and used
        // up by a failed creation too.
        const std::optional<FileErrorCode> after = takeFaultAfterCreating();
        if (code != file_error::kNone || !after) {
            return code;
        }
        // The file stays on disk and `made` keeps what the real call set, but the number is
        // closed, as the caller is told that the creation failed.
        real_.closeFile(number);
        return *after;
    });
}

FileErrorCode FaultSeam::readBlock(FileNumber number, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    // The step is the whole buffer, so this is one block: a fault leaves nothing read. A real
    // failure counts as no bytes moved.
    return passBlocks(numbered(DiskOperation::ReadBlock, number, buffer.size()), buffer.size(),
                      done, [&](std::size_t bytes, std::size_t& moved) {
                          const FileErrorCode code = real_.readBlock(number, buffer.first(bytes));
                          moved = code == file_error::kNone ? bytes : 0;
                          return code;
                      });
}

FileErrorCode FaultSeam::writeBlock(FileNumber number, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    return passBlocks(numbered(DiskOperation::WriteBlock, number, data.size()), data.size(), done,
                      [&](std::size_t bytes, std::size_t& moved) {
                          const FileErrorCode code = real_.writeBlock(number, data.first(bytes));
                          moved = code == file_error::kNone ? bytes : 0;
                          return code;
                      });
}

FileErrorCode FaultSeam::readBlocks(FileNumber number, std::span<std::uint8_t> buffer,
                                    std::size_t step, std::size_t& done) {
    DiskCall call = numbered(DiskOperation::ReadBlock, number, buffer.size());
    // A step size marks a call of many blocks. It is recorded under the same operation as
    // readBlock, so rules and counts cover both.
    call.stepSize = step;
    return passBlocks(std::move(call), step, done, [&](std::size_t bytes, std::size_t& moved) {
        return real_.readBlocks(number, buffer.first(bytes), step, moved);
    });
}

FileErrorCode FaultSeam::writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                                     std::size_t step, std::size_t& done) {
    DiskCall call = numbered(DiskOperation::WriteBlock, number, data.size());
    call.stepSize = step;
    return passBlocks(std::move(call), step, done, [&](std::size_t bytes, std::size_t& moved) {
        return real_.writeBlocks(number, data.first(bytes), step, moved);
    });
}

// Has three sources of failure: the part-way rules, then faults tied to an offset in the source
// file, which override them, and otherwise pass with its failOn rules. Those count whole copy
// calls here, not blocks. `moved` tells how much arrived, even on failure.
FileErrorCode FaultSeam::copyBlock(FileNumber from, FileNumber to, std::size_t count,
                                   std::size_t step, std::size_t& moved) {
    DiskCall call = numbered(DiskOperation::CopyBlock, from, count);
    call.stepSize = step;
    moved = 0;
    std::optional<PartWay> fired;
    // As in takeOtherRun, one due rule fires per copy; a skip of -1 marks it for erasing.
    for (PartWay& rule : partWay_) {
        if (rule.skip > 0) {
            --rule.skip;
        } else if (!fired) {
            fired = rule;
            rule.skip = -1;
        }
    }
    std::erase_if(partWay_, [](const PartWay& rule) { return rule.skip < 0; });
    if (const std::optional<UnitHit> hit = takeUnitFault(call.op, from, count, step)) {
        fired = PartWay{hit->code, hit->before, 0};
    }
    FileErrorCode code = file_error::kNone;
    if (fired) {
        runHooks(call.op);
        // The whole steps arrive for real, so the positions stand where a
        // real service leaves them.
        const std::size_t whole = wholeSteps(std::min(fired->arrived, count), step);
        call.code = whole > 0 ? real_.copyBlock(from, to, whole, step, moved) : file_error::kNone;
        if (call.code == file_error::kNone) {
            call.code = fired->code;
            call.injected = true;
        }
        calls_.push_back(call);
        code = call.code;
    } else {
        code = pass(call, [&] { return real_.copyBlock(from, to, count, step, moved); });
    }
    // Both files move by the same amount, as a copy reads from one and writes to the other.
    advance(from, moved);
    advance(to, moved);
    return code;
}

FileErrorCode FaultSeam::fileLength(FileNumber number, std::int64_t& length) {
    return pass(numbered(DiskOperation::FileLength, number),
                [&] { return real_.fileLength(number, length); });
}

FileErrorCode FaultSeam::syncFile(FileNumber number) {
    return pass(numbered(DiskOperation::SyncFile, number), [&] { return real_.syncFile(number); });
}

FileErrorCode FaultSeam::syncDirectory(std::string_view directory, std::string& reason) {
    const FileErrorCode code = pass(named(DiskOperation::SyncDirectory, directory),
                                    [&] { return real_.syncDirectory(directory, reason); });
    // The real service fills in the reason, but it was not called for an injected fault, so one is
    // made up here. pass has just recorded this call, which makes it the last in calls_.
    if (calls_.back().injected) {
        reason = "injected fault (code " + std::to_string(code) + ")";
    }
    return code;
}

FileErrorCode FaultSeam::checkUnchanged(FileNumber number, std::int64_t length) {
    return pass(numbered(DiskOperation::CheckUnchanged, number),
                [&] { return real_.checkUnchanged(number, length); });
}

FileErrorCode FaultSeam::closeFile(FileNumber number) {
    return pass(numbered(DiskOperation::CloseFile, number),
                [&] { return real_.closeFile(number); });
}

// Does without pass so that an injected fault never throws: kOutOfMemory comes back as kDeviceIo,
// while the reason still names the code the rule held.
FileErrorCode FaultSeam::deleteFile(std::string_view name, std::string& reason) {
    runHooks(DiskOperation::DeleteFile);
    DiskCall call = named(DiskOperation::DeleteFile, name);
    if (const std::optional<FileErrorCode> fault = takeFault(call.op)) {
        call.code = *fault == kOutOfMemory ? file_error::kDeviceIo : *fault;
        call.injected = true;
        reason = "injected fault (code " + std::to_string(*fault) + ")";
    } else {
        call.code = real_.deleteFile(name, reason);
    }
    calls_.push_back(call);
    return call.code;
}

FileErrorCode FaultSeam::renameFile(std::string_view from, std::string_view to,
                                    std::string& fromLeft) {
    return pass(twoNames(DiskOperation::RenameFile, from, to),
                [&] { return real_.renameFile(from, to, fromLeft); });
}

FileErrorCode FaultSeam::replaceFile(std::string_view from, std::string_view to) {
    return pass(twoNames(DiskOperation::ReplaceFile, from, to),
                [&] { return real_.replaceFile(from, to); });
}

FileErrorCode FaultSeam::copyPermissions(std::string_view from, FileNumber number,
                                         std::string& groupLost) {
    return pass(named(DiskOperation::CopyPermissions, from, number),
                [&] { return real_.copyPermissions(from, number, groupLost); });
}

FileErrorCode FaultSeam::applyDefaultPermissions(FileNumber number) {
    return pass(numbered(DiskOperation::ApplyDefaultPermissions, number),
                [&] { return real_.applyDefaultPermissions(number); });
}

FileErrorCode FaultSeam::checkFinalName(std::string_view path, bool replacing) {
    return pass(named(DiskOperation::CheckFinalName, path),
                [&] { return real_.checkFinalName(path, replacing); });
}

FileErrorCode FaultSeam::realPath(std::string_view name, std::string& path) {
    return pass(named(DiskOperation::RealPath, name), [&] { return real_.realPath(name, path); });
}

FileErrorCode FaultSeam::spelledOnDisk(std::string_view path, std::string& spelled,
                                       bool& lastFound) {
    // Gives a defined answer when a fault keeps the real call from running.
    lastFound = false;
    return pass(named(DiskOperation::SpelledOnDisk, path),
                [&] { return real_.spelledOnDisk(path, spelled, lastFound); });
}

FileErrorCode FaultSeam::checkStillNamesInput(std::string_view path) {
    return pass(named(DiskOperation::CheckStillNamesInput, path),
                [&] { return real_.checkStillNamesInput(path); });
}

FileErrorCode FaultSeam::lockFile(FileNumber number, LockKind kind, bool& otherRun) {
    otherRun = false;
    // The real lock is still tried and its code returned unchanged; a lockedByAnotherRun rule only
    // turns otherRun on. A fault injected by pass skips this part, so such a rule does not count
    // that call.
    return pass(numbered(DiskOperation::LockFile, number), [&] {
        const FileErrorCode code = real_.lockFile(number, kind, otherRun);
        otherRun = otherRun || takeOtherRun(DiskOperation::LockFile);
        return code;
    });
}

FileErrorCode FaultSeam::lockFileNamed(std::string_view path, LockKind kind, bool& otherRun) {
    otherRun = false;
    return pass(named(DiskOperation::LockFileNamed, path), [&] {
        const FileErrorCode code = real_.lockFileNamed(path, kind, otherRun);
        otherRun = otherRun || takeOtherRun(DiskOperation::LockFileNamed);
        return code;
    });
}

FileErrorCode FaultSeam::whereNow(std::string_view directory, std::string& now) {
    // A failed or injected call thus leaves the directory's given name as the answer.
    now = directory;
    return pass(named(DiskOperation::WhereNow, directory),
                [&] { return real_.whereNow(directory, now); });
}

FailureDetail FaultSeam::failureDetail(FileErrorCode code) {
    // The real service knows nothing of an injected failure, so the kept detail answers for it,
    // and just for the code of that last call; another code gets an empty detail.
    if (!calls_.empty() && calls_.back().injected) {
        return calls_.back().code == code ? lastDetail_ : FailureDetail{};
    }
    return real_.failureDetail(code);
}

void FaultSeam::closeAll() {
    calls_.push_back(numbered(DiskOperation::CloseAll, 0));
    real_.closeAll();
}

}  // namespace quillfern
