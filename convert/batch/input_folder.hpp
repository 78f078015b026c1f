#pragma once
// A folder given as an input: it stands for the files beneath it that the batch takes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct FolderInputs {
    std::vector<std::string> files;  // with an accepted extension, in path order
    std::size_t passed_over = 0;     // the other files
};

// Whether a file of this lower-case extension (".pdf") is taken.
using AcceptsExtension = std::function<bool(std::string_view extension)>;

// Every extension that the engine converts from.
bool any_input_extension(std::string_view extension);

// Walks `folder` and every folder beneath it. Symbolic links to folders are not followed, so a
// link cannot make a loop; a link to a file counts as that file. Throws FileError naming the
// folder that cannot be read.
FolderInputs inputs_beneath(const std::string& folder,
                            const AcceptsExtension& accepts = any_input_extension);

}  // namespace quorvane
