// Moving bytes between the open files. The service keeps each file's
// position itself and reads and writes at it (pread, pwrite), so a run of
// blocks costs one system call and no seek; a transfer that fails leaves
// the positions where the whole blocks or steps that arrived end.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sendfile.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "os/file_error_map.h"
#include "os/posix_disk_services.h"

namespace quillfern {

namespace {

// The most a copy that the kernel cannot make itself holds in memory at a
// time.
constexpr std::size_t kCopyBufferLimit = std::size_t(8) << 20;

// Fills `buffer` from `offset`; bytes past `length`, the length the file
// had when it was opened, are set to 0. A read that comes short is made
// again for the rest; one that finds the end before `length` meets a file
// that another process has made shorter (or a file system that cuts its
// answers short and takes that for the end), which no zeros may stand
// for. `got` counts the bytes that came from the file.
FileErrorCode readAt(int fd, off_t offset, std::span<std::uint8_t> buffer, std::size_t& got,
                     off_t length) {
    got = 0;
    while (got < buffer.size()) {
        const off_t at = offset + static_cast<off_t>(got);
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fileErrorFromErrno(errno);
        }
        if (n == 0 && at < length) {
            return inputChangedFailure();
        }
        if (n == 0) {
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return file_error::kNone;
}

// A short write is followed by another for the rest: a full disk or a size
// limit then answers with nothing stored or ENOSPC/EFBIG, while a write
// cut short by a signal simply goes on. `put` counts the bytes stored.
FileErrorCode writeAt(int fd, off_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
    put = 0;
    while (put < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + put, data.size() - put, offset + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fileErrorFromErrno(errno);
        }
        if (n == 0) {
            return file_error::kDiskFull;
        }
        put += static_cast<std::size_t>(n);
    }
    return file_error::kNone;
}

// Errors that say the kernel cannot copy between these two files this way
// (another file system, an old kernel, a kind of file it does not copy).
bool kernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

// One copy in progress: where the next byte is read and written, and how
// far it has got.
struct CopyCursor {
    int inFd;
    int outFd;
    off_t in;
    off_t out;
    std::size_t count;
    off_t inLength;  // the source's length when it was opened
    // Told of every byte that the program itself read from the source.
    std::function<void(off_t, std::span<const std::uint8_t>)> whenRead;
    std::size_t done = 0;  // bytes that arrived in the output

    std::size_t left() const { return count - done; }
    void advance(std::size_t read, std::size_t written) {
        in += static_cast<off_t>(read);
        out += static_cast<off_t>(written);
        done += written;
    }
};

// The kernel copies between page caches through a pipe of its own, 64 KiB
// at a time counted from where the call starts, and gives each piece large
// pages in the output only where the piece starts within the first page of
// a 64 KiB stretch. A long call that starts elsewhere builds its whole
// stretch of small pages, for a quarter more system time; so a call only
// reaches the next boundary, and the long one after it starts there.
constexpr off_t kPipeSpan = off_t(64) << 10;

std::size_t kernelPiece(const CopyCursor& c) {
    const auto head = static_cast<std::size_t>((kPipeSpan - c.out % kPipeSpan) % kPipeSpan);
    return head != 0 && head < c.left() ? head : c.left();
}

// Copies by the kernel in pieces until `copyPiece` (bytes moved, 0 at the
// end of the source, -1 with errno) stops early, for the next way to go
// on, at the end of the source or where the kernel cannot copy.
template <typename CopyPiece>
FileErrorCode copyByKernel(CopyCursor& c, CopyPiece copyPiece) {
    while (c.left() > 0) {
        const ssize_t n = copyPiece(kernelPiece(c));
        if (n > 0) {
            c.advance(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return n < 0 && !kernelCannotCopy(errno) ? fileErrorFromErrno(errno)
                                                     : file_error::kNone;
        }
    }
    return file_error::kNone;
}

// The kernel copies inside the file system.
FileErrorCode copyInKernel(CopyCursor& c) {
    return copyByKernel(c, [&c](std::size_t piece) {
        loff_t in = c.in;
        loff_t out = c.out;
        return ::copy_file_range(c.inFd, &in, c.outFd, &out, piece, 0);
    });
}

// Through the program's own pipe, spliced in from the source and out to
// the output, in the same pieces. Only what reached the output counts: a
// failure to write leaves the rest in the pipe, which is then closed, so
// that the next copy makes another.
FileErrorCode spliceThroughPipe(CopyCursor& c, UniqueFd& readEnd, UniqueFd& writeEnd) {
    while (c.left() > 0) {
        loff_t in = c.in;
        const ssize_t got = ::splice(c.inFd, &in, writeEnd.get(), nullptr, kernelPiece(c), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 && !kernelCannotCopy(errno) ? fileErrorFromErrno(errno)
                                                       : file_error::kNone;
        }
        for (auto left = static_cast<std::size_t>(got); left > 0;) {
            loff_t out = c.out;
            const ssize_t put = ::splice(readEnd.get(), nullptr, c.outFd, &out, left, 0);
            if (put > 0) {
                c.advance(static_cast<std::size_t>(put), static_cast<std::size_t>(put));
                left -= static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else {
                const int error = put < 0 ? errno : ENOSPC;
                readEnd.close();
                writeEnd.close();
                return kernelCannotCopy(error) ? file_error::kNone : fileErrorFromErrno(error);
            }
        }
    }
    return file_error::kNone;
}

// Between file systems the kernel still copies through its own pages, in
// the same pieces. It writes at the descriptor's position, which is set
// once for the stretch.
FileErrorCode sendInKernel(CopyCursor& c) {
    if (c.left() == 0 || ::lseek(c.outFd, c.out, SEEK_SET) < 0) {
        return file_error::kNone;
    }
    return copyByKernel(c, [&c](std::size_t piece) {
        off_t in = c.in;
        return ::sendfile(c.outFd, c.inFd, &in, piece);
    });
}

// The rest through a buffer of the program, which also fills past the end
// of the source with zeros.
FileErrorCode copyThroughBuffer(CopyCursor& c) {
    if (c.left() == 0) {
        return file_error::kNone;
    }
    std::vector<std::uint8_t> buffer(std::min(c.left(), kCopyBufferLimit));
    while (c.left() > 0) {
        const std::span<std::uint8_t> part(buffer.data(), std::min(buffer.size(), c.left()));
        std::size_t got = 0;
        const FileErrorCode read = readAt(c.inFd, c.in, part, got, c.inLength);
        c.whenRead(c.in, std::span(part.data(), got));
        if (read != file_error::kNone) {
            return read;
        }
        std::size_t put = 0;
        const FileErrorCode code = writeAt(c.outFd, c.out, part, put);
        c.advance(std::min(got, put), put);
        if (code != file_error::kNone) {
            return code;
        }
    }
    return file_error::kNone;
}

}  // namespace

PosixDiskServices::OpenFile* PosixDiskServices::findOpen(FileNumber number) {
    const auto it = files_.find(number);
    return it == files_.end() ? nullptr : &it->second;
}

FileErrorCode PosixDiskServices::readBlock(FileNumber number, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    return readBlocks(number, buffer, std::max<std::size_t>(buffer.size(), 1), done);
}

FileErrorCode PosixDiskServices::writeBlock(FileNumber number, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    return writeBlocks(number, data, std::max<std::size_t>(data.size(), 1), done);
}

// One read for every block, as far as the system hands them out: a read
// that fails part of the way keeps the whole blocks that came before it.
FileErrorCode PosixDiskServices::readBlocks(FileNumber number, std::span<std::uint8_t> buffer,
                                            std::size_t step, std::size_t& done) {
    done = 0;
    OpenFile* file = findOpen(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    std::size_t got = 0;
    const FileErrorCode code = readAt(file->fd.get(), file->position, buffer, got, file->length);
    if (file->input != nullptr) {
        hashRead(*file->input, file->position, buffer.first(got));
    }
    // Past the end the position stays at the end.
    done = code == file_error::kNone ? buffer.size() : wholeSteps(got, step);
    file->position += static_cast<off_t>(std::min(got, done));
    return code;
}

FileErrorCode PosixDiskServices::writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                                             std::size_t step, std::size_t& done) {
    done = 0;
    OpenFile* file = findOpen(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    std::size_t put = 0;
    const FileErrorCode code = writeAt(file->fd.get(), file->position, data, put);
    done = code == file_error::kNone ? put : wholeSteps(put, step);
    file->position += static_cast<off_t>(done);
    return code;
}

// The ways are tried from the cheapest; each goes on where the one before
// stopped. A failure keeps the whole steps that arrived: the caller counts
// them as done, and a repeat moves only the rest, to the same place.
FileErrorCode PosixDiskServices::copyBlock(FileNumber from, FileNumber to, std::size_t count,
                                           std::size_t step, std::size_t& moved) {
    moved = 0;
    OpenFile* source = findOpen(from);
    OpenFile* target = findOpen(to);
    if (source == nullptr || target == nullptr) {
        return file_error::kBadFileNumber;
    }
    CopyCursor c{source->fd.get(),
                 target->fd.get(),
                 source->position,
                 target->position,
                 count,
                 source->length,
                 [this, source](off_t at, std::span<const std::uint8_t> bytes) {
                     if (source->input != nullptr) {
                         hashRead(*source->input, at, bytes);
                     }
                 }};
    // Bytes to be hashed pass through the program; the kernel's own copies
    // are for the rest.
    const bool hashing = source->input != nullptr && source->input->hashing;
    FileErrorCode code = file_error::kNone;
    if (!hashing) {
        // A copy that the kernel's own pipe holds whole gains nothing
        // from another.
        CopyPipe* pipe =
            count > static_cast<std::size_t>(kPipeSpan) ? copyPipeFor(*target) : nullptr;
        if (pipe != nullptr) {
            code = spliceThroughPipe(c, pipe->readEnd, pipe->writeEnd);
        }
        if (code == file_error::kNone) {
            code = copyInKernel(c);
        }
        if (code == file_error::kNone) {
            code = sendInKernel(c);
        }
    }
    if (code == file_error::kNone) {
        code = copyThroughBuffer(c);
    }
    moved = code == file_error::kNone ? count : wholeSteps(c.done, step);
    const off_t fromFile = c.in - source->position;
    source->position += std::min(fromFile, static_cast<off_t>(moved));
    target->position += static_cast<off_t>(moved);
    if (code == file_error::kNone) {
        startWriteBack(*target);
    }
    return code;
}

// ext4 (and ext2 and ext3, which it serves) and tmpfs copy a file through
// a pipe of the kernel's own, 64 KiB, whichever call asks them to. A pipe
// of the program's own, larger, moves the same bytes the same way in
// larger steps, which the output's page cache and its write-back take in
// larger pages: on ext4 a tenth less time for a copy and its sync. Other
// file systems may copy by themselves (sharing the blocks, or on the
// server), which only their own copy call asks for.
PosixDiskServices::CopyPipe* PosixDiskServices::copyPipeFor(OpenFile& target) {
    constexpr int kPipeSize = 1 << 20;
    if (target.pipeCopies == OpenFile::PipeCopies::Unknown) {
        struct statfs system {};
        const int savedErrno = errno;
        const bool copiesByPipe =
            ::fstatfs(target.fd.get(), &system) == 0 &&
            (system.f_type == EXT4_SUPER_MAGIC || system.f_type == TMPFS_MAGIC);
        errno = savedErrno;
        target.pipeCopies = copiesByPipe ? OpenFile::PipeCopies::Yes : OpenFile::PipeCopies::No;
    }
    if (target.pipeCopies == OpenFile::PipeCopies::No) {
        return nullptr;
    }
    if (copyPipe_.writeEnd.get() < 0) {
        int ends[2];
        const int savedErrno = errno;
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            errno = savedErrno;
            return nullptr;
        }
        copyPipe_ = CopyPipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
        // As large as the system lets a user make it; the pipe works at
        // any size.
        ::fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);
        errno = savedErrno;
    }
    return &copyPipe_;
}

// Long copies hand what they wrote to the disk as they go, a few megabytes
// at a time, so that the sync before the output is put in place has little
// left to wait for. Only a hint: the sync itself is what counts.
void PosixDiskServices::startWriteBack(OpenFile& file) {
    constexpr off_t kStretch = off_t(4) << 20;
    if (file.position - file.writeBackFrom >= kStretch) {
        ::sync_file_range(file.fd.get(), file.writeBackFrom, file.position - file.writeBackFrom,
                          SYNC_FILE_RANGE_WRITE);
        file.writeBackFrom = file.position;
    }
}

}  // namespace quillfern
