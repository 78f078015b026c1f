#pragma once
// The walk over a batch, shared by both front ends: output naming, the checks made before a
// file is converted, the calls of convert_one (on one thread or on several), and the count.
// Front ends build a Batch, run it, and learn of progress through BatchObserver.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion_options.hpp"
#include "core/problem.hpp"

namespace quorvane {

// The output of one input: the destination joined with "<stem>.<target>". Image and Office
// inputs can only produce PDF content, so theirs is always "<stem>.pdf".
std::string output_path_for(const std::string& input, const std::string& target,
                            const std::string& destination);

// One part of a list split between independent runs: the inputs whose 0-based position in the
// list is `index` modulo `count`.
struct Shard {
    std::size_t index = 0;
    std::size_t count = 1;
};

struct Batch {
    std::vector<std::string> files;  // in list order
    std::string target;              // "pdf", "docx" or "xlsx"
    std::string destination;
    // Per input, when not empty: the folder under `destination`, as a relative path, that its
    // output goes to ("" for `destination` itself); made when the input is converted.
    std::vector<std::string> subfolders{};
    bool keep_going = false;       // go on after a failure
    std::size_t jobs = 1;          // files converted at once
    std::optional<Shard> shard{};  // convert only this part of `files`
    bool skip_existing = false;    // leave inputs whose output is there and not older
    ConversionOptions options{};   // handed to every conversion
};

enum class FileStatus { converted, failed, skipped };

// How one input ended.
struct FileReport {
    std::size_t position = 0;  // in the batch's list
    std::string input;
    std::string output;  // empty when none could be named
    FileStatus status = FileStatus::converted;
    std::optional<Problem> failure;  // of a failed file
    std::vector<Problem> warnings;   // of a converted file, in the order they came
    double seconds = 0;
};

// Called by the walk one call at a time, also when files are converted on several threads, so
// an observer needs no lock of its own. Calls come from the walk's threads, never from the
// caller's unless jobs is 1.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // Before each conversion; `ordinal` counts the files started in this run, of `total` to do.
    virtual void converting(std::size_t ordinal, std::size_t total, const std::string& name) = 0;
    // After each input, converted, failed or skipped. The walk goes on after a failure only in
    // keep-going mode.
    virtual void finished(const FileReport& report) = 0;
    // A converted file with something to report, as it is reported.
    virtual void warning(const std::string& name, const Problem& problem) {
        (void)name;
        (void)problem;
    }
    // Asked before each file starts. True ends the walk as a failure does without keep-going:
    // files under way are finished and no other starts.
    virtual bool stop_requested() { return false; }
};

struct BatchOutcome {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t with_warnings = 0;         // of the converted files, those with a warning
    std::optional<Problem> first_failure;  // the first failure in time
};

using ConvertFunction = std::function<void(const std::string& path, const std::string& output,
                                           const ConversionOptions& options)>;

// The engine's convert_one as a ConvertFunction.
ConvertFunction engine_convert();

// Converts the batch's inputs (its shard of them), up to `jobs` at once. Without keep_going no
// file starts after the first failure; files already under way are finished. Inputs that give
// the same output are converted in list order, so the later one's output wins. Never throws for
// a failed conversion: every failure becomes a summary in the outcome. Throws ConversionError,
// before anything is converted, when a sharded batch holds two inputs with the same output.
BatchOutcome run_batch(const Batch& batch, BatchObserver& observer,
                       const ConvertFunction& convert = engine_convert());

}  // namespace quorvane
