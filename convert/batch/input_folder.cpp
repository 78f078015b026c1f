/*
 * Gathers the files beneath a folder for a batch. inputs_beneath keeps a stack of folders still to
 * read, and list_folder reads one of them: it pushes its subfolders onto the stack, adds its
 * accepted files to a shared list and counts the rest. The accepted paths are sorted only after
 * the whole walk, so the stack's depth-first order never shows in the result.
 */
#include "input_folder.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "core/input_kinds.hpp"
#include "core/paths.hpp"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Adds the files of `folder` to `inputs` and its folders to `pending`.
void list_folder(const fs::path& folder, const AcceptsExtension& accepts,
                 std::vector<fs::path>& accepted, FolderInputs& inputs,
                 std::vector<fs::path>& pending) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // An error from opening the folder or from advancing the iterator ends the loop and is thrown
    // below, naming this folder.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code status_error;
        if (entry.is_symlink(status_error) && entry.is_directory(status_error)) {
            continue;  // not followed, so that a link cannot make a loop
        }
        if (entry.is_directory(status_error)) {
            pending.push_back(entry.path());
        } else if (accepts(path_extension(path_text(entry.path())))) {
            accepted.push_back(entry.path());
        } else {
            // Anything that is neither a folder nor accepted is counted here, not only files with
            // other extensions.
            ++inputs.passed_over;
        }
    }
    if (error) {
        throw FileError("Cannot read the folder " + path_text(folder) + ": " + error.message());
    }
}

}  // namespace

bool any_input_extension(std::string_view extension) {
    return input_family(extension).has_value();
}

FolderInputs inputs_beneath(const std::string& folder, const AcceptsExtension& accepts) {
    FolderInputs inputs;
    std::vector<fs::path> accepted;
    std::vector<fs::path> pending = {native_path(folder)};
    while (!pending.empty()) {
        const fs::path next = std::move(pending.back());
        pending.pop_back();
        list_folder(next, accepts, accepted, inputs, pending);
    }
    // fs::path compares element by element, so "dir/a/b.pdf" sorts before "dir/a.pdf", because "a"
    // comes before "a.pdf".
    std::sort(accepted.begin(), accepted.end());
    for (const fs::path& path : accepted) {
        inputs.files.push_back(path_text(path));
    }
    return inputs;
}

}  // namespace quorvane
