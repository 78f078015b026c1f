#pragma once

#include <ostream>

#include "batch/batch.hpp"
#include "report_writer.hpp"

namespace quorvane::cli {

// Reports a batch's progress: one line per file for scripts and logs, or, on a terminal, one
// line that is rewritten in place ("[3/10] Converting name..."). Warnings and, in keep-going
// mode, failures go to the error stream as they happen; each ended input also goes to the
// report file when there is one.
class ProgressPrinter : public BatchObserver {
  public:
    ProgressPrinter(std::ostream& out, std::ostream& err, bool on_terminal, bool keep_going,
                    ReportWriter* report = nullptr);

    void converting(std::size_t ordinal, std::size_t total, const std::string& name) override;
    void finished(const FileReport& report) override;
    void warning(const std::string& name, const Problem& problem) override;
    // Prints the closing line (and, without keep-going, the failure report); `passed_over`
    // counts the files of other types in the folders given as inputs.
    void finish(const BatchOutcome& outcome, std::size_t passed_over = 0);

    static bool stdout_is_terminal();

  private:
    void end_progress_line();

    std::ostream& out_;
    std::ostream& err_;
    bool on_terminal_;
    bool keep_going_;
    ReportWriter* report_;
    bool line_open_ = false;
};

}  // namespace quorvane::cli
