/*
 * Walks a batch one file at a time in list order: each input is given its output name, is refused
 * when that output would replace an input of the list, and is then handed to the given convert
 * function. Every failure is caught and counted, and the first summary is kept. The walk stops
 * after a failure unless keep_going is set.
 */
#include "batch.hpp"

#include <filesystem>
#include <map>
#include <system_error>

#include "convert_one.hpp"
#include "errors.hpp"
#include "paths.hpp"

namespace quorvane {

namespace fs = std::filesystem;

// Matching is on the lower-cased text, so "PDF" and "Pdf" both give "pdf"; spaces are not trimmed,
// so " pdf" gives nothing.
std::optional<std::string> parse_target(const std::string& text) {
    const std::string lower = ascii_lower(text);
    if (lower == "pdf" || lower == "docx" || lower == "xlsx") {
        return lower;
    }
    return std::nullopt;
}

std::string output_path_for(const std::string& input, const std::string& target,
                            const std::string& destination) {
    const std::string extension = path_extension(input);
    // An image or Office input ignores the target: report.docx with target "xlsx" still gives
    // "<destination>/report.pdf".
    const bool pdf_only = is_image_extension(extension) || is_office_extension(extension);
    return path_join(destination, path_stem(input) + "." + (pdf_only ? "pdf" : target));
}

namespace {

// The string's bytes are handed to the path as UTF-8 code units.
fs::path native(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// A path in a comparable form: absolute, normalised, symbolic links resolved where they exist.
std::string comparable(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(native(path), error);
    // When weakly_canonical fails, the fallback still gives an absolute, normalised form, only
    // without resolving links.
    if (error) {
        resolved = fs::absolute(native(path), error).lexically_normal();
    }
    const std::u8string text = resolved.u8string();
    return ascii_lower(std::string(text.begin(), text.end()));
}

// The inputs of a batch, to refuse an output that would replace one of them. Paths are keyed in
// lower case so that a case-insensitive file system is covered too; a key match counts only when
// the texts are equal or the file system says both name the same file.
class InputIndex {
  public:
    explicit InputIndex(const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            inputs_.emplace(comparable(file), file);
        }
    }

    bool would_overwrite(const std::string& output) const {
        // Lower-casing joins names that a case-sensitive file system keeps apart, so equal keys
        // only propose a match and each one is confirmed below.
        const auto [first, last] = inputs_.equal_range(comparable(output));
        for (auto it = first; it != last; ++it) {
            std::error_code error;
            if (path_resolve(it->second) == path_resolve(output) ||
                fs::equivalent(native(it->second), native(output), error)) {
                return true;
            }
        }
        return false;
    }

  private:
    std::multimap<std::string, std::string> inputs_;
};

}  // namespace

BatchOutcome run_batch(const std::vector<std::string>& files, const std::string& target,
                       const std::string& destination, BatchObserver& observer,
                       const ConvertFunction& convert, bool keep_going) {
    BatchOutcome outcome;
    const InputIndex inputs(files);
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& input = files[index];
        const std::string name = path_name(input);
        std::string summary;
        try {
            const std::string output = output_path_for(input, target, destination);
            // A failure in naming the output is reported through failed with no converting call
            // before it.
            observer.converting(index, files.size(), name);
            if (inputs.would_overwrite(output)) {
                throw ConversionError("Output would overwrite an input of this batch: " +
                                      path_name(output));
            }
            convert(input, output);
            ++outcome.converted;
            continue;
        } catch (const std::exception& error) {
            summary = failure_summary(error);
        } catch (...) {
            // Something thrown that is not a std::exception still counts as a failure rather than
            // ending the walk.
            summary = unknown_failure_summary();
        }
        ++outcome.failed;
        if (outcome.first_failure.empty()) {
            outcome.first_failure = summary;
        }
        observer.failed(index, name, summary);
        // Without keep_going the remaining files are neither announced nor counted, so converted
        // plus failed can be less than the list size.
        if (!keep_going) {
            break;
        }
    }
    return outcome;
}

}  // namespace quorvane
