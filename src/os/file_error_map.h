// How the operating system's errno values become the program's file error
// codes (core/file_error_codes.h), the numbers its messages are chosen by.
#pragma once

#include "core/disk_services.h"
#include "core/file_error_codes.h"

namespace quillfern {

// The code for `error` in a general file operation. ENOENT is 53 here; a
// caller that knows the directory of the path is missing reports 76.
// ENOMEM is no file error: the system ran out of memory, which throws
// std::bad_alloc as a failed allocation does.
FileErrorCode fileErrorFromErrno(int error);

// The code for a failed rename between two names: an existing target is
// 58, another file system 74, a missing source 53, a missing or wrong
// directory 76, anything else 5. ENOMEM throws, as above.
FileErrorCode renameErrorFromErrno(int error);

// Whether a lookup that failed with `error` has only found that the name
// names nothing: it or a directory on its way does not exist or is no
// directory, a link leads nowhere, or a part is too long to be a name.
bool errnoNamesNothing(int error);

// The code of a lookup that failed with `error`: 53 for a name that names
// nothing, the loop's own code for ELOOP (the name is there, but leads
// round in a circle), else the failure's own code (ENOMEM throws).
FileErrorCode lookupErrorFromErrno(int error);

// The same, with nothing to report (0) for a name that names nothing: for
// a lookup whose "not there" is an answer.
FileErrorCode lookupFailureFromErrno(int error);

// What the last failure mapped here adds to its code, for the line that
// reports it: the system's reason where several share the code (57, 58,
// 70), and whether it is final. Nothing when the last failure was mapped
// to another code.
FailureDetail detailOfLastFailure(FileErrorCode code);

// 57 for an input that another process changed under the run, final.
FileErrorCode inputChangedFailure();

// 58 for a new name that another program made after it was found free.
FileErrorCode nameTakenFailure();

}  // namespace quillfern
