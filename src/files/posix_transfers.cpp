// Moving bytes between the open files: reads, writes and copies that
// leave the file positions as they found them when they fail.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "files/file_error_map.h"
#include "files/posix_disk_services.h"

namespace quillfern {

FileErrorCode PosixDiskServices::readOnce(FileNumber number, std::span<std::uint8_t> buffer) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(file->fd.get(), buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fileErrorFromErrno(errno);
        }
        if (n == 0) {
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.end(), 0);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::writeOnce(FileNumber number, std::span<const std::uint8_t> data) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    // A short write is followed by another for the rest: a full disk or a
    // size limit then answers with nothing stored or ENOSPC/EFBIG, while
    // a write cut short by a signal simply goes on.
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(file->fd.get(), data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fileErrorFromErrno(errno);
        }
        if (n == 0) {
            return file_error::kDiskFull;
        }
        done += static_cast<std::size_t>(n);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::copyOnce(FileNumber from, FileNumber to, std::size_t count) {
    const OpenFile* source = find(from);
    const OpenFile* target = find(to);
    if (source == nullptr || target == nullptr) {
        return file_error::kBadFileNumber;
    }
    // The kernel copies between the files itself; where it cannot (another
    // kind of file system, an old kernel), the bytes go through a buffer.
    std::size_t left = count;
    while (left > 0) {
        const ssize_t n =
            ::copy_file_range(source->fd.get(), nullptr, target->fd.get(), nullptr, left, 0);
        if (n > 0) {
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EBADF) {
            return fileErrorFromErrno(errno);
        }
        // The end of the source, or no kernel copy: the rest through a
        // buffer, which also fills past the end with zeros.
        std::vector<std::uint8_t> buffer(left);
        const FileErrorCode code = readOnce(from, buffer);
        return code != file_error::kNone ? code : writeOnce(to, buffer);
    }
    return file_error::kNone;
}

// A transfer that fails part of the way puts the positions back where it
// began, so that repeating it moves the same bytes to the same place
// instead of running ahead of the rest of the file.
FileErrorCode PosixDiskServices::keepingPositions(std::initializer_list<FileNumber> numbers,
                                                  const std::function<FileErrorCode()>& transfer) {
    std::vector<std::pair<int, off_t>> starts;
    for (FileNumber number : numbers) {
        if (const OpenFile* file = find(number)) {
            starts.emplace_back(file->fd.get(), ::lseek(file->fd.get(), 0, SEEK_CUR));
        }
    }
    const FileErrorCode code = transfer();
    if (code != file_error::kNone) {
        for (const auto& [fd, start] : starts) {
            if (start >= 0) {
                ::lseek(fd, start, SEEK_SET);
            }
        }
    }
    return code;
}

FileErrorCode PosixDiskServices::readBlock(FileNumber number, std::span<std::uint8_t> buffer) {
    return keepingPositions({number}, [&] { return readOnce(number, buffer); });
}

FileErrorCode PosixDiskServices::writeBlock(FileNumber number, std::span<const std::uint8_t> data) {
    return keepingPositions({number}, [&] { return writeOnce(number, data); });
}

FileErrorCode PosixDiskServices::copyBlock(FileNumber from, FileNumber to, std::size_t count) {
    const FileErrorCode code =
        keepingPositions({from, to}, [&] { return copyOnce(from, to, count); });
    if (code == file_error::kNone) {
        startWriteBack(to);
    }
    return code;
}

// Long copies hand what they wrote to the disk as they go, a few megabytes
// at a time, so that the sync before the output is put in place has little
// left to wait for. Only a hint: the sync itself is what counts.
void PosixDiskServices::startWriteBack(FileNumber number) {
    constexpr off_t kStretch = off_t(8) << 20;
    const auto it = files_.find(number);
    if (it == files_.end()) {
        return;
    }
    OpenFile* file = &it->second;
    const off_t position = ::lseek(file->fd.get(), 0, SEEK_CUR);
    if (position - file->writeBackFrom >= kStretch) {
        ::sync_file_range(file->fd.get(), file->writeBackFrom, position - file->writeBackFrom,
                          SYNC_FILE_RANGE_WRITE);
        file->writeBackFrom = position;
    }
}

}  // namespace quillfern
