#pragma once

#include <string>

namespace quorvane {

void pdf_to_xlsx(const std::string& pdf_path, const std::string& output);

}  // namespace quorvane
