/*
 * Prints a batch's progress as the BatchObserver callbacks arrive, then a closing line from
 * finish. On a terminal, converting rewrites a single line using a carriage return and an
 * erase-line escape, and marks that line open. Every other message first clears an open line, so
 * it does not land after the progress text. In both modes, finished passes each report to the
 * ReportWriter, if one was given, before it prints anything.
 */
#include "progress.hpp"

#include <cstdio>

#include "core/paths.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quorvane::cli {

ProgressPrinter::ProgressPrinter(std::ostream& out, std::ostream& err, bool on_terminal,
                                 bool keep_going, ReportWriter* report)
    : out_(out), err_(err), on_terminal_(on_terminal), keep_going_(keep_going), report_(report) {}

bool ProgressPrinter::stdout_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

void ProgressPrinter::converting(std::size_t ordinal, std::size_t total, const std::string& name) {
    if (on_terminal_) {
        // ordinal counts from 0 but is shown from 1, so ordinal 2 of 10 prints "[3/10]"; no
        // newline follows, and the next call overwrites it.
        out_ << "\r\033[K[" << ordinal + 1 << "/" << total << "] Converting " << name << "..."
             << std::flush;
        line_open_ = true;
    } else {
        // Off a terminal each file gets its own line, flushed by endl.
        out_ << "Converting " << name << "..." << std::endl;
    }
}

void ProgressPrinter::end_progress_line() {
    if (line_open_) {
        out_ << "\r\033[K" << std::flush;
        line_open_ = false;
    }
}

void ProgressPrinter::finished(const FileReport& report) {
    if (report_ != nullptr) {
        // Every status is written to the report first; a FileError from the write leaves finished
        // before anything is printed, and a converted file prints nothing here.
        report_->write(report);
    }
    if (report.status == FileStatus::skipped) {
        end_progress_line();
        out_ << "Skipped " << path_name(report.input) << " (its output is up to date)" << std::endl;
    } else if (report.status == FileStatus::failed) {
        end_progress_line();
        // Without keep-going the report follows in finish(), in the window's words.
        if (keep_going_) {
            err_ << "Failed: " << path_name(report.input) << "\n"
                 << summary_of(*report.failure) << std::endl;
        }
    }
}

void ProgressPrinter::warning(const std::string& name, const Problem& problem) {
    // Clearing the open progress line keeps the warning from being appended to it.
    end_progress_line();
    // A converter's own warning is its message alone; an error that cost nothing but a warning
    // keeps its kind ("AutomationError: ...").
    err_ << "Warning: " << name << ": "
         << (problem.kind == "Warning" ? problem.message : summary_of(problem)) << std::endl;
}

void ProgressPrinter::finish(const BatchOutcome& outcome, std::size_t passed_over) {
    end_progress_line();
    // Without keep-going no failure was printed as it came, so the first one is shown here instead
    // of the totals.
    if (!keep_going_ && outcome.failed > 0) {
        err_ << "Conversion failed\n" << summary_of(*outcome.first_failure) << std::endl;
        return;
    }
    out_ << "Completed: " << outcome.converted << " file(s)";
    if (outcome.skipped > 0) {
        out_ << ", " << outcome.skipped << " skipped";
    }
    if (outcome.failed > 0) {
        out_ << ", " << outcome.failed << " failed";
    }
    if (passed_over > 0) {
        out_ << ", " << passed_over << " passed over";
    }
    out_ << std::endl;
}

}  // namespace quorvane::cli
