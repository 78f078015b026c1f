#pragma once
// Shared by the hardening tests: small valid inputs of every kind, running a conversion in a
// forked child, and checking what a destination folder holds.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

// A small, valid input for an extension the engine converts (".png", ".pdf", ".docx", ...).
// ".pdf" has a page of text, a ruled table and a page without text.
std::string valid_input(const std::string& extension);

struct ChildOutcome {
    bool completed = false;     // the child ran to the end (with or without an error)
    int signal = 0;             // the signal that ended it, 0 when none did
    bool failed = false;        // the body threw
    bool engine_error = false;  // what it threw is one of the engine's error kinds
    std::string summary;        // the failure summary of what it threw
};

struct ChildLimits {
    std::optional<unsigned long> file_size;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

// Runs `body` in a forked child with the limits applied, and reports how it ended.
ChildOutcome run_in_child(const std::function<void()>& body, const ChildLimits& limits = {});

// The entries of a folder that have the shape of a SafeOutput temporary.
std::vector<std::string> temporaries_in(const std::string& folder);

// True when the file is an output of its kind that a reader accepts: a PDF that MuPDF opens with
// at least one page, or a DOCX or XLSX package whose main part is well-formed XML.
bool is_valid_output(const std::string& path);

}  // namespace quorvane::testing
