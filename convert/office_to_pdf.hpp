#pragma once

#include <string>

namespace quorvane {

void office_to_pdf(const std::string& path, const std::string& output);

}  // namespace quorvane
