/*
 * Runs a batch, either whole or one shard of it, on a pool of worker threads. run_batch first
 * works out every output name and comparable path once. For a sharded list, it then refuses
 * distinct inputs that share an output, and it hands the files to a Walk. The Walk claims files in
 * list order from an atomic counter. A file whose output an earlier file of the run also writes
 * waits on a condition variable until that one has ended. Each file is checked, possibly skipped,
 * converted and reported to the observer under one mutex.
 */
#include "batch.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "convert_one.hpp"
#include "core/errors.hpp"
#include "core/paths.hpp"
#include "core/safe_output.hpp"
#include "input_file.hpp"
#include "input_kinds.hpp"

#ifdef __linux__
#include <sched.h>
#endif

namespace quorvane {

namespace fs = std::filesystem;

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
    const bool pdf_only = is_image_extension(extension) || is_office_extension(extension);
    return path_join(destination, path_stem(input) + "." + (pdf_only ? "pdf" : target));
}

namespace {

// Demands a leading digit and that the whole text be consumed: "12" gives 12, while "", " 1", "1x"
// and a number too big for size_t are refused.
bool parse_count(std::string_view text, std::size_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// "2/4" gives index 2 of 4. "4/4", "1/0", "3" and "1/2/3" are refused, the last because "2/3" is
// not a count.
std::optional<Shard> parse_shard(const std::string& text) {
    const std::size_t slash = text.find('/');
    Shard shard;
    if (slash == std::string::npos ||
        !parse_count(std::string_view(text).substr(0, slash), shard.index) ||
        !parse_count(std::string_view(text).substr(slash + 1), shard.count) || shard.count == 0 ||
        shard.index >= shard.count) {
        return std::nullopt;
    }
    return shard;
}

std::size_t available_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // On Linux the affinity mask counts only the processors this process may run on, which can be
    // fewer than the machine has.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell, so the result is at least 1.
    return cores > 0 ? cores : 1;
}

ConvertFunction engine_convert() {
    return [](const std::string& path, const std::string& output,
              const ConversionOptions& options) { convert_one(path, output, options); };
}

namespace {

// A path in a comparable form: absolute, normalised, symbolic links resolved where they exist,
// in lower case so that a case-insensitive file system is covered too.
std::string comparable(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(native_path(path), error);
    if (error) {
        resolved = fs::absolute(native_path(path), error).lexically_normal();
    }
    return ascii_lower(path_text(resolved));
}

// The inputs of a batch, to refuse an output that would replace one of them. A key match counts
// only when the texts are equal or the file system says both name the same file.
class InputIndex {
  public:
    // keys must run parallel to files, with keys[i] the comparable form of files[i].
    InputIndex(const std::vector<std::string>& files, const std::vector<std::string>& keys) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            inputs_.emplace(keys[i], files[i]);
        }
    }

    // `key` is the output's comparable form.
    bool would_overwrite(const std::string& output, const std::string& key) const {
        const auto [first, last] = inputs_.equal_range(key);
        for (auto it = first; it != last; ++it) {
            std::error_code error;
            // The error of fs::equivalent is ignored, so a pair that cannot be compared counts as
            // no match unless the resolved texts are equal.
            if (path_resolve(it->second) == path_resolve(output) ||
                fs::equivalent(native_path(it->second), native_path(output), error)) {
                return true;
            }
        }
        return false;
    }

  private:
    std::multimap<std::string, std::string> inputs_;
};

// The outputs of a batch's list and the comparable forms of its inputs and outputs, worked out
// once: the checks of a big list would otherwise ask the file system about each path again.
struct ListPaths {
    // Built over the whole list even for a shard, since the shared-output check looks at every
    // file and Walk indexes these vectors by list position.
    explicit ListPaths(const Batch& batch) {
        for (const std::string& input : batch.files) {
            outputs.push_back(output_path_for(input, batch.target, batch.destination));
            input_keys.push_back(comparable(input));
            output_keys.push_back(comparable(outputs.back()));
        }
    }

    std::vector<std::string> outputs;
    std::vector<std::string> input_keys;
    std::vector<std::string> output_keys;
};

// Across machines nothing orders two inputs that give one output, so a sharded run refuses them.
void refuse_shared_outputs(const Batch& batch, const ListPaths& paths) {
    std::unordered_map<std::string, std::size_t> first_with_output;
    for (std::size_t position = 0; position < batch.files.size(); ++position) {
        // Keeps the first position of each output key. A later position with that key but a
        // different input key is refused, while the same input listed twice is allowed.
        const auto [it, inserted] =
            first_with_output.emplace(paths.output_keys[position], position);
        if (!inserted && paths.input_keys[it->second] != paths.input_keys[position]) {
            throw ConversionError("Inputs " + batch.files[it->second] + " and " +
                                  batch.files[position] + " would both be written to " +
                                  path_name(paths.outputs[position]) +
                                  "; a sharded run cannot tell which of them wins");
        }
    }
}

// An output that is there and not older than its input.
bool up_to_date(const std::string& input, const std::string& output) {
    std::error_code error;
    const auto output_time = fs::last_write_time(native_path(output), error);
    if (error) {
        return false;
    }
    const auto input_time = fs::last_write_time(native_path(input), error);
    // Equal times count as up to date; an input whose time cannot be read forces a conversion.
    return !error && output_time >= input_time;
}

// One run of the walk. Workers take the run's files in list order from a shared counter; a file
// whose output an earlier file of the list also writes waits until that one has ended.
class Walk {
  public:
    Walk(const Batch& batch, const ListPaths& paths, BatchObserver& observer,
         const ConvertFunction& convert)
        : batch_(batch),
          paths_(paths),
          observer_(observer),
          convert_(convert),
          inputs_(batch.files, paths.input_keys) {
        for (std::size_t position = 0; position < batch.files.size(); ++position) {
            // With shard 1 of 3 over seven files, positions 1 and 4 are taken; without a shard
            // every position is.
            if (!batch.shard || position % batch.shard->count == batch.shard->index) {
                positions_.push_back(position);
            }
        }
        std::unordered_map<std::string, std::size_t> last_with_output;
        waits_for_.assign(positions_.size(), none);
        // Each slot waits only for the nearest earlier slot with the same output key. Outputs A,
        // B, A, A give slot 2 a wait on slot 0 and slot 3 a wait on slot 2, so the three run in
        // list order.
        for (std::size_t slot = 0; slot < positions_.size(); ++slot) {
            const std::string& key = paths.output_keys[positions_[slot]];
            if (const auto it = last_with_output.find(key); it != last_with_output.end()) {
                waits_for_[slot] = it->second;
            }
            last_with_output[key] = slot;
        }
        ended_.assign(positions_.size(), false);
    }

    BatchOutcome run() {
        // A jobs value of 0 counts as 1, and no more workers start than there are files: jobs 8
        // over 3 files gives 3 threads, and one worker runs on the calling thread.
        const std::size_t workers = std::min(std::max<std::size_t>(batch_.jobs, 1),
                                             std::max<std::size_t>(positions_.size(), 1));
        if (workers == 1) {
            work();
        } else {
            // The jthreads join when this block ends, so escaped_ and outcome_ are read below only
            // after every worker has returned.
            std::vector<std::jthread> threads;
            threads.reserve(workers);
            for (std::size_t i = 0; i < workers; ++i) {
                threads.emplace_back([this] { work(); });
            }
        }
        if (escaped_) {
            std::rethrow_exception(escaped_);
        }
        return outcome_;
    }

  private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    void work() noexcept {
        try {
            for (;;) {
                // Slots are claimed in increasing order, so the slot a file waits for has been
                // claimed earlier. That worker either ends it or stops, and stopping sets
                // stopping_, which also releases the wait.
                const std::size_t slot = next_.fetch_add(1);
                if (slot >= positions_.size() || !wait_for_turn(slot)) {
                    return;
                }
                convert_slot(slot);
                end(slot);
            }
        } catch (...) {
            // Only an observer can throw here; the run stops and run() rethrows it.
            const std::lock_guard guard(lock_);
            // Only the first escaped exception is kept, and stopping_ keeps every worker from
            // starting another file.
            if (!escaped_) {
                escaped_ = std::current_exception();
            }
            stopping_ = true;
            turn_.notify_all();
        }
    }

    // False when the run is stopping and the file must not start.
    bool wait_for_turn(std::size_t slot) {
        std::unique_lock guard(lock_);
        if (waits_for_[slot] != none) {
            // The predicate is tested under lock_, so an end or a stop that came before this wait
            // is not missed.
            turn_.wait(guard, [&] { return ended_[waits_for_[slot]] || stopping_; });
        }
        return !stopping_;
    }

    void end(std::size_t slot) {
        const std::lock_guard guard(lock_);
        ended_[slot] = true;
        turn_.notify_all();
    }

    void convert_slot(std::size_t slot) {
        // Timing starts after the wait for an earlier file with the same output, so seconds covers
        // only this file.
        const auto start = std::chrono::steady_clock::now();
        FileReport report;
        report.position = positions_[slot];
        report.input = batch_.files[report.position];
        const std::string name = path_name(report.input);
        std::exception_ptr failure;
        bool skip = false;
        try {
            report.output = paths_.outputs[report.position];
            // A throw from routing, the overwrite check or the freshness test becomes the file's
            // failure rather than escaping. A throw also leaves skip false.
            route_for(report.input, report.output);
            if (inputs_.would_overwrite(report.output, paths_.output_keys[report.position])) {
                throw ConversionError("Output would overwrite an input of this batch: " +
                                      path_name(report.output));
            }
            skip = batch_.skip_existing && up_to_date(report.input, report.output);
        } catch (...) {
            failure = std::current_exception();
        }
        if (skip) {
            report.status = FileStatus::skipped;
            finish(report, start);
            return;
        }
        {
            const std::lock_guard guard(lock_);
            // A skipped file is never announced, while one that failed its checks still is. The
            // index given is the run's slot, not the list position.
            observer_.converting(slot, positions_.size(), name);
        }
        if (!failure) {
            ConversionOptions options = batch_.options;
            // Only the first warning sets the report's kind and message, and a later failure
            // overwrites them. convert_ runs without lock_ held, so taking the lock here does not
            // block.
            options.warn = [&](const std::string& summary) {
                const std::lock_guard guard(lock_);
                if (report.kind.empty()) {
                    FailureText text = split_summary(summary);
                    // A warning of the converter's own has no error kind before its text.
                    if (text.message.empty()) {
                        text = {"Warning", summary};
                    }
                    report.kind = std::move(text.kind);
                    report.message = std::move(text.message);
                }
                observer_.warning(name, summary);
            };
            try {
                // A path that is not a regular file fails here, in the same handler as the
                // conversion itself.
                require_regular_file(report.input);
                convert_(report.input, report.output, options);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            const FailureText text = describe_failure(failure);
            report.status = FileStatus::failed;
            report.kind = text.kind;
            report.message = text.message;
            report.summary = failure_summary(failure);
        }
        finish(report, start);
    }

    void finish(FileReport& report, std::chrono::steady_clock::time_point start) {
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::lock_guard guard(lock_);
        switch (report.status) {
            case FileStatus::converted:
                ++outcome_.converted;
                break;
            case FileStatus::skipped:
                ++outcome_.skipped;
                break;
            case FileStatus::failed:
                ++outcome_.failed;
                if (outcome_.first_failure.empty()) {
                    outcome_.first_failure = report.summary;
                }
                // Without keep_going the first failure stops the run: files already converting
                // finish, while waiting and unclaimed ones do not start.
                if (!batch_.keep_going) {
                    stopping_ = true;
                    turn_.notify_all();
                }
                break;
        }
        // Every file that reaches finish, whether converted, skipped or failed, is reported once,
        // under lock_.
        observer_.finished(report);
    }

    const Batch& batch_;
    const ListPaths& paths_;
    BatchObserver& observer_;
    const ConvertFunction& convert_;
    const InputIndex inputs_;
    std::vector<std::size_t> positions_;  // the list positions this run converts
    std::vector<std::size_t> waits_for_;  // per slot: the earlier slot with the same output

    // The next slot to claim, shared by all workers without lock_.
    std::atomic<std::size_t> next_{0};
    std::mutex lock_;  // guards everything below and every call of the observer
    std::condition_variable turn_;
    // Per slot, set once that file has ended; a waiting slot watches the flag of the slot it waits
    // for.
    std::vector<bool> ended_;
    bool stopping_ = false;
    BatchOutcome outcome_;
    std::exception_ptr escaped_;
};

}  // namespace

BatchOutcome run_batch(const Batch& batch, BatchObserver& observer,
                       const ConvertFunction& convert) {
    const ListPaths paths(batch);
    if (batch.shard) {
        // Refused before any conversion, so a sharded run with clashing outputs writes nothing.
        refuse_shared_outputs(batch, paths);
    }
    SafeOutput::start_new_sweep();
    // The Walk holds paths by reference, and both live until run returns.
    return Walk(batch, paths, observer, convert).run();
}

}  // namespace quorvane
