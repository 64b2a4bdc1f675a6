#include "errors/file_error_handler.h"

#include <new>
#include <string>
#include <string_view>

#include "core/file_error_codes.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/number_field.h"
#include "dos_screens/screen_rows.h"
#include "errors/unexpected_failure.h"
#include "files/output_target.h"
#include "screen/console.h"

namespace quillfern {

namespace {

constexpr int kRetryLimit = 3;

constexpr std::string_view kUnexpected = "Unexpected error: ";

// The words of `code` when the handler has a message for it.
const FileErrorWords* shownWords(FileErrorCode code) {
    const FileErrorWords* words = findFileErrorWords(code);
    return words != nullptr && !words->message.empty() ? words : nullptr;
}

// The handler's row-25 text for a code it has no message for.
std::string errorCodeText(FileErrorCode code) {
    return std::string(kUnexpected) + "Error Code :" + numberField(unsigned(code)) +
           ". Program terminated.";
}

// The run ends here: a script is told which file and why, with the
// system's reason where the code stands for several, before the
// incomplete output (and with it the work file's name) goes.
HandlerVerdict endRun(Platform& platform, SwapJob& job, FileErrorCode code, DiscardOutput mark,
                      About about, const FailureDetail& detail) {
    job.report.stopReason = fileErrorStopReason(code);
    if (!detail.reason.empty()) {
        job.report.stopReason += " (" + detail.reason + ")";
    }
    job.report.stopPath = about == About::Input
                              ? job.input.forUser
                              : userPathOf(job.output.target, job.output.target.finalPath);
    if (mark == DiscardOutput::Yes) {
        discardOutput(platform, job);
    }
    return HandlerVerdict::EndRun;
}

}  // namespace

std::string fileErrorStopReason(FileErrorCode code) {
    const FileErrorWords* words = shownWords(code);
    std::string text = words != nullptr ? std::string(words->message) : errorCodeText(code);
    if (text.starts_with(kUnexpected)) {
        text.erase(0, kUnexpected.size());
    }
    if (const std::size_t next = text.find(" Program "); next != std::string::npos) {
        text.erase(next);
    }
    return text;
}

HandlerVerdict handleFileError(Platform& platform, SwapJob& job, FileErrorCode failure,
                               DiscardOutput mark, About about, Repeat repeat) {
    Console& console = platform.console;
    const FailureDetail detail = platform.disk.failureDetail(failure);
    const FileErrorCode code = file_error::shownCode(failure);
    if (detail.inputChanged) {
        about = About::Input;
    }
    errorBeep(platform);
    // Row 25 is not cleared: what a shorter message leaves uncovered stays.
    console.moveTo(kMessageRow, 1);
    const FileErrorWords* words = shownWords(code);
    if (words == nullptr) {
        console.print(errorCodeText(code));
        return endRun(platform, job, code, mark, about, detail);
    }
    console.print(words->message);
    if (words->terminatedColumn == 0) {
        return endRun(platform, job, code, mark, about, detail);
    }
    // The retry class shares one allowance for the whole run; an operation
    // that must not be repeated, or a failure that a repeat could only
    // hide, ends the run without touching it.
    if (repeat == Repeat::Allowed && !detail.inputChanged &&
        ++job.report.retryCount < kRetryLimit) {
        return HandlerVerdict::Repeat;
    }
    console.moveTo(kMessageRow, words->terminatedColumn);
    console.print("Program terminated.");
    return endRun(platform, job, code, mark, about, detail);
}

void discardOutput(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    // A close that fails, even for want of memory, has still given the
    // descriptor back, and changes nothing of how the run ends.
    for (FileNumber number : {job.input.file, job.output.file}) {
        try {
            disk.closeFile(number);
        } catch (const std::bad_alloc&) {
        }
    }
    removeWorkFileOrSay(disk, job);
}

// The work file is named as it can be found now, in the directory it was
// made in, wherever that stands.
void removeWorkFileOrSay(DiskServices& disk, SwapJob& job) {
    const std::string workFile = job.output.target.workFile;
    std::string reason;
    if (!removeWorkFile(disk, job.output.target, reason)) {
        noteWorkFileLeft(disk, job, workFile, reason);
    }
}

void noteWorkFileLeft(DiskServices& disk, SwapJob& job, const std::string& workFile,
                      const std::string& reason) {
    job.report.warnings.push_back(
        {userPathNow(disk, job.output.target, workFile).path, "could not be removed: " + reason});
    job.report.fileLeft = true;
}

}  // namespace quillfern
