#pragma once
// Checks made on an input before a converter opens it.

#include <string>

namespace quorvane {

// Throws FileError "Cannot open <path>: it is not a regular file" for a folder, a FIFO, a device
// or a socket (after following symbolic links): opening a FIFO blocks until a writer comes, and
// a device can be read without end. A path that does not exist passes, so that the converter
// reports it in its own words.
void require_regular_file(const std::string& path);

}  // namespace quorvane
