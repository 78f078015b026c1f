/*
 * Checks that an input path names a regular file before a converter opens it, turning the file's
 * type into a refusal reason. require_regular_file throws that reason as a FileError, but lets a
 * missing file pass so that its converter reports it.
 */
#include "input_file.hpp"

#include <filesystem>
#include <system_error>

#include "errors.hpp"
#include "paths.hpp"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

fs::file_type type_of(const std::string& path) {
    std::error_code error;
    // fs::status follows symbolic links, so a link to a regular file counts as regular.
    const auto status = fs::status(native_path(path), error);
    // A status that cannot be read is left to the opening, which says why.
    return error && status.type() != fs::file_type::not_found ? fs::file_type::regular
                                                              : status.type();
}

}  // namespace

std::optional<std::string> input_file_refusal(const std::string& path) {
    switch (type_of(path)) {
        case fs::file_type::regular:
            return std::nullopt;
        case fs::file_type::not_found:
            return "the file does not exist";
        case fs::file_type::directory:
            return "it is a folder";
        default:
            // Reached by FIFOs, devices, sockets and any other type.
            return "it is not a regular file";
    }
}

void require_regular_file(const std::string& path) {
    if (type_of(path) == fs::file_type::not_found) {
        return;
    }
    // A missing path has already returned above, so only a folder or a special file throws here.
    if (const std::optional<std::string> refusal = input_file_refusal(path)) {
        throw FileError(cannot_open(path, *refusal));
    }
}

}  // namespace quorvane
