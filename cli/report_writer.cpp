/*
 * Writes one JSON object per finished input to a file opened for appending. line_of builds the
 * whole line as one string, and write hands it to the file in a single write call. On POSIX, that
 * call is retried only when a signal interrupts it. A short write is reported as a full disk. The
 * descriptor is opened in the constructor and closed in the destructor.
 */
#include "report_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.hpp"
#include "extract_json.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvane::cli {

namespace {

const char* status_name(FileStatus status) {
    switch (status) {
        case FileStatus::converted:
            return "converted";
        case FileStatus::failed:
            return "failed";
        case FileStatus::skipped:
            return "skipped";
    }
    // Reached only for a value outside the three named statuses.
    return "failed";
}

std::string text_or_null(const std::string& text) {
    // Empty texts become JSON null, so a missing output or a report without a problem gives null
    // for output, kind and message.
    return text.empty() ? "null" : json_string(text);
}

// A failed file's failure, or a converted file's first warning; none for a clean file.
const Problem* shown_problem(const FileReport& report) {
    if (report.failure) {
        return &*report.failure;
    }
    return report.warnings.empty() ? nullptr : &report.warnings.front();
}

}  // namespace

std::string ReportWriter::line_of(const FileReport& report) {
    char seconds[32];
    // Three decimals: 1.23456 seconds is written as 1.235.
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    const Problem* problem = shown_problem(report);
    const std::string kind = problem ? problem->kind : std::string();
    const std::string message = problem ? problem->message : std::string();
    return "{\"input\": " + json_string(report.input) +
           ", \"output\": " + text_or_null(report.output) + ", \"status\": \"" +
           status_name(report.status) + "\", \"kind\": " + text_or_null(kind) +
           ", \"message\": " + text_or_null(message) + ", \"seconds\": " + seconds + "}\n";
}

ReportWriter::ReportWriter(const std::string& path) : path_(path) {
#ifdef _WIN32
    fd_ = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_APPEND | _O_BINARY, 0666);
#else
    // O_APPEND makes each write land at the current end; O_TRUNC empties an earlier report;
    // O_CLOEXEC keeps child processes from inheriting the descriptor.
    fd_ = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND | O_CLOEXEC, 0666);
#endif
    if (fd_ < 0) {
        throw FileError("Cannot write " + path + ": " + std::strerror(errno));
    }
}

ReportWriter::~ReportWriter() {
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
}

void ReportWriter::write(const FileReport& report) {
    const std::string line = line_of(report);
#ifdef _WIN32
    const auto written = _write(fd_, line.data(), static_cast<unsigned>(line.size()));
#else
    ssize_t written = -1;
    do {
        written = ::write(fd_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
#endif
    // A partial write is an error too, since a line cut short would break the JSON Lines file.
    if (written < 0 || static_cast<std::size_t>(written) != line.size()) {
        throw FileError("Cannot write " + path_ + ": " +
                        (written < 0 ? std::strerror(errno) : "the disk is full"));
    }
}

}  // namespace quorvane::cli
