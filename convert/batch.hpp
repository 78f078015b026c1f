#pragma once
// The walk over a batch, shared by both front ends: output naming, the overwrite check, the
// calls of convert_one, and the count. Front ends learn of progress through BatchObserver.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// "pdf", "docx" or "xlsx" for any case of those names; nothing otherwise.
std::optional<std::string> parse_target(const std::string& text);

// The output of one input: the destination joined with "<stem>.<target>". Image and Office
// inputs can only produce PDF content, so theirs is always "<stem>.pdf".
std::string output_path_for(const std::string& input, const std::string& target,
                            const std::string& destination);

class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // Before each conversion; `name` is the input's final path component.
    virtual void converting(std::size_t index, std::size_t total, const std::string& name) = 0;
    // After a failed conversion, with the failure summary. The walk goes on only in keep-going
    // mode.
    virtual void failed(std::size_t index, const std::string& name, const std::string& summary) = 0;
};

struct BatchOutcome {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::string first_failure;  // the summary of the first failure, empty when none failed
};

using ConvertFunction = std::function<void(const std::string& path, const std::string& output)>;

// Converts `files` in order. Without keep_going the walk ends at the first failure. Never
// throws for a failed conversion: every failure becomes a summary in the outcome.
BatchOutcome run_batch(const std::vector<std::string>& files, const std::string& target,
                       const std::string& destination, BatchObserver& observer,
                       const ConvertFunction& convert, bool keep_going = false);

}  // namespace quorvane
