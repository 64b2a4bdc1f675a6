// How the operating system's errno values become the program's file error
// codes, the numbers its messages are chosen by.
#pragma once

#include "core/disk_services.h"

namespace quillfern {

// The code for `error` in a general file operation. ENOENT is 53 here; a
// caller that knows the directory of the path is missing reports 76.
FileErrorCode fileErrorFromErrno(int error);

// The code for a failed rename between two names: an existing target is
// 58, another file system 74, a missing source 53, a missing or wrong
// directory 76, anything else 5.
FileErrorCode renameErrorFromErrno(int error);

}  // namespace quillfern
