#pragma once
// Safe output: every converter writes its result into a temporary file beside the output and
// commits it with one rename, so an output is either complete or absent, and a file already at
// the output stays as it was until the new one is complete.
//
// A temporary is named ".<output name>.<pid>-<16 hex digits>.qvtmp" (optionally followed by the
// output's extension, for writers that insist on one). That name is hidden, can never be an
// output of a conversion (outputs end in .pdf, .docx or .xlsx), and carries the process id, so
// a temporary left by a process that was killed is recognised and removed by the next run that
// writes into the same folder, while the temporaries of a run still alive are left alone.

#include <string>

namespace quorvane {

class SafeOutput {
  public:
    enum class Naming { plain, keep_extension };

    // Removes stale temporaries of dead processes from the output's folder, then creates a new
    // temporary there, exclusively. Throws FileError when the folder cannot be written.
    explicit SafeOutput(std::string output, Naming naming = Naming::plain);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::string& output_path() const noexcept { return output_; }
    // Absolute path of the temporary; a writer opens and writes it by this path.
    const std::string& temp_path() const noexcept { return temp_; }

    // Flushes the temporary to disk and renames it over the output. Throws FileError (and
    // removes the temporary) when that fails or when the program is shutting down.
    void commit();

    // For a front end that must end the program during a run: refuses every further commit and
    // removes all temporaries in flight. Safe to call from any thread, more than once.
    static void shutdown() noexcept;

    // Removes temporaries of processes that no longer run from a folder. Errors are ignored.
    static void remove_stale_temporaries(const std::string& folder) noexcept;

    // True when a file name has the shape of a temporary of this helper.
    static bool is_temporary_name(const std::string& name) noexcept;

  private:
    std::string output_;
    std::string temp_;
    bool committed_ = false;
};

}  // namespace quorvane
