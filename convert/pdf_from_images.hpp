/*
 * Declares the call that writes each listed image as one PDF page.
 */
#pragma once

#include <string>
#include <vector>

namespace quorvane {

void pdf_from_images(const std::vector<std::string>& files, const std::string& output);

}  // namespace quorvane
