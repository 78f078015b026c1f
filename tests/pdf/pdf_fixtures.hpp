#pragma once
// Changes to PDFs written by write_test_pdf, for cases the page builder does not cover.

#include <string>

namespace quorvane::testing {

// Rewrites `path` encrypted (AES-256) with the given user password; an empty one gives a file
// that anyone may open.
void encrypt_pdf(const std::string& path, const std::string& user_password);

// Sets a key of the first page's dictionary to a value in PDF syntax ("[0 0 100 100]", "90").
void set_first_page_key(const std::string& path, const std::string& key, const std::string& value);

// Adds to the first page an annotation whose appearance draws `operators`.
void add_annotation(const std::string& path, const std::string& operators);

}  // namespace quorvane::testing
