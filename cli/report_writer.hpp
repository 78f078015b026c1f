#pragma once
// The report of a run as JSON Lines: one object per input, written as the input ends, with the
// keys input, output, status ("converted", "failed", "skipped"), kind and message (of a failure
// or a warning, null otherwise) and seconds. Each line goes to the file in one write, so the
// reports of several runs can be concatenated into one.

#include <string>

#include "batch/batch.hpp"

namespace quorvane::cli {

class ReportWriter {
  public:
    // Creates or truncates the file; throws FileError when it cannot.
    explicit ReportWriter(const std::string& path);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Throws FileError when the line cannot be written.
    void write(const FileReport& report);

    static std::string line_of(const FileReport& report);

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace quorvane::cli
