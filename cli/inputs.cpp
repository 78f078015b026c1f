/*
 * Checks the destination folder before a conversion, and replaces each folder among a batch's
 * inputs with the files beneath it that suit the batch's target. expand_folders rebuilds
 * batch.files in input order and keeps plain files where they were. It also fills a parallel list
 * with each file's folder, relative to the input folder it came from; this is empty for plain
 * inputs and for files that sit directly in a given folder. That list replaces batch.subfolders
 * only when at least one input was a folder.
 */
#include "inputs.hpp"

#include <filesystem>
#include <system_error>

#include "batch/input_folder.hpp"
#include "core/errors.hpp"
#include "core/input_kinds.hpp"
#include "core/paths.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quorvane::cli {

namespace fs = std::filesystem;

namespace {

// What a folder contributes for a target: PDFs become DOCX or XLSX, everything else PDF.
bool targets_take(const std::string& target, std::string_view extension) {
    const auto family = input_family(extension);
    // The inequality acts as an exclusive or: with target "pdf" only non-PDF families pass, with
    // any other target only PDFs pass, and an extension with no family never passes.
    return family && (*family == InputFamily::pdf) != (target == "pdf");
}

}  // namespace

void require_destination(const std::string& destination) {
    std::error_code error;
    const fs::file_status status = fs::status(native_path(destination), error);
    // With an error code, status does not throw; a failure other than a missing path leaves an
    // unknown status, which also counts as not existing.
    if (!fs::exists(status)) {
        throw FileError("The destination folder " + destination + " does not exist");
    }
    if (!fs::is_directory(status)) {
        throw FileError("The destination " + destination + " is not a folder");
    }
#ifndef _WIN32
    // Write and search permission together are what creating a file inside the folder takes.
    if (::access(destination.c_str(), W_OK | X_OK) != 0) {
        throw FileError("The destination folder " + destination +
                        " cannot be written: " + std::strerror(errno));
    }
#endif
}

std::size_t expand_folders(Batch& batch) {
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    std::size_t passed_over = 0;
    bool any_folder = false;
    for (std::string& input : batch.files) {
        std::error_code error;
        // A path whose status cannot be read counts as not a folder and stays a file input.
        if (!fs::is_directory(native_path(input), error)) {
            files.push_back(std::move(input));
            // The empty entry keeps subfolders aligned index for index with files.
            subfolders.emplace_back();
            continue;
        }
        any_folder = true;
        FolderInputs inputs = inputs_beneath(input, [&](std::string_view extension) {
            return targets_take(batch.target, extension);
        });
        passed_over += inputs.passed_over;
        for (std::string& file : inputs.files) {
            const fs::path relative =
                native_path(file).parent_path().lexically_relative(native_path(input));
            // For input folder in holding in/a/b/x.png the relative path is a/b; for in/x.png it
            // is ".", stored as empty.
            subfolders.push_back(relative == "." ? std::string() : path_text(relative));
            files.push_back(std::move(file));
        }
    }
    batch.files = std::move(files);
    if (any_folder) {
        batch.subfolders = std::move(subfolders);
    }
    return passed_over;
}

}  // namespace quorvane::cli
