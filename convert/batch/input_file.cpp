/*
 * Lets a path through unless its status, read with links followed, names something other than a
 * regular file; a missing path or a status error also passes.
 */
#include "input_file.hpp"

#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "core/paths.hpp"

namespace quorvane {

void require_regular_file(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(native_path(path), error);
    if (error || status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular) {
        return;
    }
    throw FileError(cannot_open(path, "it is not a regular file"));
}

}  // namespace quorvane
