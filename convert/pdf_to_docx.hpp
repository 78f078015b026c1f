#pragma once

#include <string>

namespace quorvane {

void pdf_to_docx(const std::string& pdf_path, const std::string& output);

}  // namespace quorvane
