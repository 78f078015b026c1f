#pragma once
// The functions of libarchive that the program calls: the ZIP writer of DOCX packages, the
// read-back check of written workbooks and the check of Office inputs. The library is opened
// when one of them is first needed (see shared_library.hpp), so a run that reads only PDFs and
// images never loads it.

#include <archive.h>
#include <archive_entry.h>

#include "core/shared_library.hpp"

namespace quorvane {

#define QUORVANE_LIBARCHIVE_FUNCTIONS(X)         \
    X(archive_entry_free)                        \
    X(archive_entry_new)                         \
    X(archive_entry_pathname)                    \
    X(archive_entry_set_filetype)                \
    X(archive_entry_set_mtime)                   \
    X(archive_entry_set_pathname)                \
    X(archive_entry_set_perm)                    \
    X(archive_entry_set_size)                    \
    X(archive_errno)                             \
    X(archive_error_string)                      \
    X(archive_read_data)                         \
    X(archive_read_free)                         \
    X(archive_read_new)                          \
    X(archive_read_next_header)                  \
    X(archive_read_open_filename)                \
    X(archive_read_support_format_zip)           \
    X(archive_read_support_format_zip_seekable)  \
    X(archive_write_close)                       \
    X(archive_write_data)                        \
    X(archive_write_finish_entry)                \
    X(archive_write_free)                        \
    X(archive_write_header)                      \
    X(archive_write_new)                         \
    X(archive_write_open_filename)               \
    X(archive_write_set_bytes_in_last_block)     \
    X(archive_write_set_format_option)           \
    X(archive_write_set_format_zip)              \
    X(archive_write_zip_set_compression_deflate) \
    X(archive_write_zip_set_compression_store)

// One pointer per function, named as the function is.
struct LibarchiveApi {
    QUORVANE_FUNCTION_TABLE(QUORVANE_LIBARCHIVE_FUNCTIONS)
};

// The functions, from the library opened at the first call (once per process, safe from several
// threads). Throws WriteError when libarchive cannot be loaded.
const LibarchiveApi& libarchive();

}  // namespace quorvane
