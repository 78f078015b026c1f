#pragma once
// What convert checks and gathers before it starts: the destination, and the files that the
// folders among the inputs stand for.

#include <cstddef>
#include <string>

#include "batch/batch.hpp"

namespace quorvane::cli {

// Throws FileError when `destination` does not exist, is not a folder or cannot be written, so
// that a wrong --out is found before any file starts.
void require_destination(const std::string& destination);

// Replaces each folder among the batch's inputs with the files beneath it that its target takes
// (PDFs for DOCX and XLSX, images and Office documents for PDF), in path order, whose outputs go
// into the same relative folders under the destination. Returns the number of other files in those
// folders, passed over. Throws FileError naming a folder that cannot be read.
std::size_t expand_folders(Batch& batch);

}  // namespace quorvane::cli
