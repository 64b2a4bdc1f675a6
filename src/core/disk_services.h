// The disk and file services the program needs: a directory search, the
// current directory, free space, and files handled by number. Every failure
// is a FileErrorCode; 0 means success.
//
// A lookup (search, current directory, free space, spelling, real path)
// answers that a name names nothing with 53 alone: the name or a directory
// on its way does not exist or is no directory, a link leads nowhere, or a
// part is longer than any name may be. Any other code is a failure of the
// lookup itself and never an absence: a name that is there, such as a link
// that points at itself, is no absence however its lookup fails. An interrupted call is repeated.
// Running out of memory, in the system as in the program, throws
// std::bad_alloc, as a failed allocation does; only deleteFile and
// closeAll never throw.
//
// Paths use '/'. Every lookup of an existing name the user gave (search,
// open, each directory of a path) is case-insensitive: an exact match
// wins, else a case-insensitive one, the first in byte order when several
// qualify. A file the program creates is named as it is spelled, and the
// names of files the program made (delete, rename and replace sources)
// are taken exactly as given, never matched again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/file_error_codes.h"

namespace quillfern {

using FileNumber = int;  // 0 means no file

// Whether `code`, from a lookup, says only that a path names nothing: 53
// for the name, 76 for a directory on its way, 64 for a part too long.
constexpr bool namesNothing(FileErrorCode code) {
    return code == file_error::kFileNotFound || code == file_error::kPathNotFound ||
           code == file_error::kBadFileName;
}

// What the disk services know of a failure beyond its code.
struct FailureDetail {
    // Why, in the system's words ("read-only file system"), for a code
    // that several reasons share; "" when there is nothing to add.
    std::string reason;
    // The input changed while it was read, so no byte of the output can
    // be trusted: a failure a repeat could only hide, and one about the
    // input whatever the operation.
    bool inputChanged = false;
};

// A lock that keeps a second run off a file: shared while it is read,
// exclusive once the run is to replace it.
enum class LockKind { Shared, Exclusive };

// Attribute bits of a found entry.
namespace attribute {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// Read-only, hidden, system and archive files match; directories do not.
constexpr std::uint8_t searchAttributeMask = 0x27;

// The find-result area: what the last findFirst or findNext reported.
struct FindRecord {
    std::uint8_t attribute = 0;
    std::string name;  // the entry's own name, as spelled on disk
};

// The bytes of the whole steps of `step` bytes in `bytes`: what a block
// transfer that stopped part of the way counts as done.
constexpr std::size_t wholeSteps(std::size_t bytes, std::size_t step) {
    return bytes / std::max<std::size_t>(step, 1) * step;
}

class DiskServices {
public:
    virtual ~DiskServices() = default;

    // Makes `area` the record that later searches fill.
    virtual void setFindArea(FindRecord& area) = 0;
    // The absolute current directory, without a closing '/' ("" at the
    // root); 53 when it was removed or lies outside the process's root.
    virtual FileErrorCode currentDirectory(std::string& path) = 0;
    // Searches for `pattern`, a path whose last component may hold '*' and
    // '?'. Only regular files match (through symbolic links); directories,
    // devices, pipes and sockets never do. Matches come in byte order of
    // their names; 0 puts the first in the find area, 53 says that nothing
    // matches.
    virtual FileErrorCode findFirst(std::string_view pattern, std::uint8_t attributeMask) = 0;
    // The next match of the last findFirst, which has found them all: false
    // when none is left.
    virtual bool findNext() = 0;
    // Free bytes for an unprivileged writer on the file system that holds
    // `directory`.
    virtual FileErrorCode freeSpace(std::string_view directory, std::uint64_t& bytes) = 0;

    // The lowest file number from 1 up that is not in use.
    virtual FileNumber freeFileNumber() = 0;
    // Read access only; never creates anything. Position 0.
    virtual FileErrorCode openForReading(std::string_view name, FileNumber number) = 0;
    // Creates a new file for reading and writing. Fails with 58 when any
    // entry of that name exists, a symbolic link included; never follows
    // a link. Its directory is held from then on: every later call that
    // names a file in that directory by the same text (the removal, the
    // rename, the directory's sync) works in the directory the file was
    // made in, wherever another program moves it. `made` says whether the file now stands there: on
    // success, and after a failure of a call that followed its creation, when the caller is to
    // remove it before anything else.
    virtual FileErrorCode createExclusive(std::string_view name, FileNumber number, bool& made) = 0;
    // Fills the whole buffer from the current position; bytes past the
    // length the file had when it was opened are set to 0 without error.
    // A read that comes short is made again for the rest; one that finds
    // the end of the file before that length is a failure (57, final: the
    // input changed), never zeros. A failed read or write leaves the
    // position where it was.
    virtual FileErrorCode readBlock(FileNumber number, std::span<std::uint8_t> buffer) = 0;
    // Writes the whole buffer; a short write is 61.
    virtual FileErrorCode writeBlock(FileNumber number, std::span<const std::uint8_t> data) = 0;
    // The same for a run of blocks of `step` bytes each, in as few calls
    // as the system allows: as a readBlock or writeBlock of each block in
    // turn would, but for one thing. `done` is set to the bytes of the
    // whole blocks that arrived (all of them on success), and after a
    // failure the position stands just behind them, so that the block
    // that failed can be repeated on its own.
    virtual FileErrorCode readBlocks(FileNumber number, std::span<std::uint8_t> buffer,
                                     std::size_t step, std::size_t& done) = 0;
    virtual FileErrorCode writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                                      std::size_t step, std::size_t& done) = 0;
    // Moves `count` bytes from the current position of `from` to the
    // current position of `to`, as a readBlock followed by a writeBlock
    // would (bytes past the length `from` had when it was opened arrive
    // as 0, an end before it is the failure of a changed input), but without
    // passing them through the program where the system can copy itself.
    // The bytes count in steps of `step`: `moved` is set to the bytes of
    // the whole steps that arrived (`count` on success), and after a
    // failure both positions stand just behind them, so that a repeat
    // moves the rest to where it belongs.
    virtual FileErrorCode copyBlock(FileNumber from, FileNumber to, std::size_t count,
                                    std::size_t step, std::size_t& moved) = 0;
    virtual FileErrorCode fileLength(FileNumber number, std::int64_t& length) = 0;
    // Makes what was written to the regular file `number` durable, in one
    // attempt. Every failure counts, whatever its code, and is final: the
    // system reports a lost write once, and a second sync would then
    // succeed although the data never reached the disk.
    virtual FileErrorCode syncFile(FileNumber number) = 0;
    // Makes the entries of `directory` ("" for the current one) durable,
    // a name just given in it included. A file system that cannot sync a
    // directory counts as success. On failure, `reason` says why in the
    // system's words.
    virtual FileErrorCode syncDirectory(std::string_view directory, std::string& reason) = 0;
    // 57, final, when another process has changed the file opened for
    // reading as `number` since it was opened: it is now shorter than
    // `length` bytes, its modification or change time moved, its read
    // lease was broken by a writer, or, where there was no lease to watch
    // and its times have no part of a second, what it holds now differs
    // from what was read of it.
    virtual FileErrorCode checkUnchanged(FileNumber number, std::int64_t length) = 0;
    // 57, final, when `path`, as it stands (a link there not followed),
    // no longer names a file this run opened for reading, or a writer has
    // broken that file's read lease since it was checked.
    virtual FileErrorCode checkStillNamesInput(std::string_view path) = 0;
    // Takes `kind` of advisory lock, without waiting, on the file open as
    // `number`, and holds it until closeAll, past the number's own close;
    // a lock this run holds on that file changes its kind. `otherRun`:
    // another process holds a lock this one conflicts with. A file system
    // that refuses locks answers 0, and the run goes on without one.
    virtual FileErrorCode lockFile(FileNumber number, LockKind kind, bool& otherRun) = 0;
    // The same for the file `path` names (links followed), opened for the
    // lock alone; where that is a file this run has locked already (the
    // input under another name), that lock changes its kind. Asked again,
    // it does nothing while the name still names the file it locked, and
    // locks the file it names now where it does not.
    virtual FileErrorCode lockFileNamed(std::string_view path, LockKind kind, bool& otherRun) = 0;
    // Where the directory a work file was made in (`directory`, as that
    // creation named it) stands now: `directory` itself while that path
    // still leads to it, else its path now, with a closing '/'; 53 when it
    // is nowhere to be found.
    virtual FileErrorCode whereNow(std::string_view directory, std::string& now) = 0;
    // What is known of the last failure, when it was reported as `code`.
    virtual FailureDetail failureDetail(FileErrorCode code) = 0;
    // A number that is not open is ignored.
    virtual FileErrorCode closeFile(FileNumber number) = 0;
    // Removes the entry `name`, taken exactly as given. On failure,
    // `reason` says why in the system's words.
    virtual FileErrorCode deleteFile(std::string_view name, std::string& reason) = 0;
    // Within one file system; 58 when `to` exists. Where the file system
    // knows no rename that refuses an existing target, `from` is linked as
    // `to` and then unlinked: should that unlink fail, the rename still
    // counts as done (the new name is never taken back) and `fromLeft`
    // says why `from` still stands.
    virtual FileErrorCode renameFile(std::string_view from, std::string_view to,
                                     std::string& fromLeft) = 0;
    // Renames `from` over the existing `to` in one step.
    virtual FileErrorCode replaceFile(std::string_view from, std::string_view to) = 0;
    // Gives the open file `number` the permission bits, owner where
    // allowed, group, access list and extended attributes of the file
    // `from`. When the group cannot be kept, its permission bits are
    // cleared and `groupLost` names it.
    virtual FileErrorCode copyPermissions(std::string_view from, FileNumber number,
                                          std::string& groupLost) = 0;
    // Gives the open file `number` the permissions a newly created file
    // gets: read and write for all, less the process's umask.
    virtual FileErrorCode applyDefaultPermissions(FileNumber number) = 0;
    // The path of the file that `name` finally names: its directories and
    // name as spelled on disk, symbolic links followed.
    virtual FileErrorCode realPath(std::string_view name, std::string& path) = 0;
    // The path with each directory and the last component that exist
    // spelled as on disk, found by the order of every lookup; from the
    // first part that does not exist on, the rest as given. Links are not
    // followed and "." and ".." stay: the text names the same entry.
    // `lastFound`: whether an entry of the last component's name stands
    // there, in any case of its letters, as a search for it would see.
    virtual FileErrorCode spelledOnDisk(std::string_view path, std::string& spelled,
                                        bool& lastFound) = 0;
    FileErrorCode spelledOnDisk(std::string_view path, std::string& spelled) {
        bool lastFound = false;
        return spelledOnDisk(path, spelled, lastFound);
    }
    // Whether a finished file can take the name `path`, asked before any
    // work is done: 75 when an entry there is no regular file (a link to
    // one is), or when `replacing` and the process may not write it (70
    // on a read-only file system); 64
    // when a component of the name is longer than its file system allows
    // or the path longer than any path may be.
    virtual FileErrorCode checkFinalName(std::string_view path, bool replacing) = 0;
    // Closes every open file.
    virtual void closeAll() = 0;
};

}  // namespace quillfern
