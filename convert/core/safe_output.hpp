#pragma once
// Safe output: every converter writes its result into a temporary file beside the output and
// commits it with one rename, so an output is either complete or absent, and a file already at
// the output stays as it was until the new one is complete.
//
// A temporary is named ".<output name>.<host>-<pid>-<16 hex digits>.qvtmp" (optionally followed
// by the output's extension, for writers that insist on one), where <host> is 8 hex digits of a
// hash of the host name. That name is hidden, can never be an output of a conversion (outputs
// end in .pdf, .docx or .xlsx), and carries the host and the process id, so a temporary left by
// a process of this host that was killed is recognised and removed by the next run that writes
// into the same folder, while the temporaries of a run still alive, and those of other hosts
// sharing the folder, are left alone.

#include <cstddef>
#include <string>

namespace quorvane {

class SafeOutput {
  public:
    enum class Naming { plain, keep_extension };

    // Removes stale temporaries of dead processes from the output's folder (the first time since
    // the last start_new_sweep), then creates a new temporary there, exclusively. Throws
    // FileError when the folder cannot be written.
    explicit SafeOutput(std::string output, Naming naming = Naming::plain);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::string& output_path() const noexcept { return output_; }
    // Absolute path of the temporary; a writer opens and writes it by this path.
    const std::string& temp_path() const noexcept { return temp_; }

    // Flushes the temporary to disk and renames it over the output. Throws FileError when that
    // fails or when the program is shutting down; the destructor then removes the temporary.
    void commit();

    // The errno with which the temporary's file system refuses `bytes` more bytes (a full disk,
    // a quota), 0 when it takes them or the temporary is gone; the temporary is left empty. For a
    // writer that is another program, which tells a refused write in words of its own or not at
    // all.
    int write_refusal(std::size_t bytes) const noexcept;

    // For a front end that must end the program during a run: refuses every further commit and
    // removes all temporaries in flight. Safe to call from any thread, more than once.
    static void shutdown() noexcept;

    // Removes temporaries of this host's processes that no longer run from a folder, and those
    // of the older form without a host part. Errors are ignored.
    static void remove_stale_temporaries(const std::string& folder) noexcept;

    // Makes the next output in each folder clean that folder again. The walk calls it as each
    // run begins, so a run lists a destination once however many files it writes there.
    static void start_new_sweep() noexcept;

    // The host part of this host's temporaries.
    static std::string host_tag();

    // True when a file name has the shape of a temporary of this helper.
    static bool is_temporary_name(const std::string& name) noexcept;

  private:
    static void sweep_once(const std::string& folder);

    std::string output_;
    std::string temp_;
    bool committed_ = false;
};

}  // namespace quorvane
