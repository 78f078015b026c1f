#pragma once
// The engine's single entry: converts one input file to one output path by the input's
// extension (and, for a PDF, the output's suffix). Refusals throw ConversionError before
// anything is opened or written; whatever a converter throws passes through unchanged.

#include <functional>
#include <string>
#include <vector>

#include "conversion_options.hpp"

namespace quorvane {

// The converters that convert_one routes to. Tests replace them to check the routing alone.
struct Converters {
    std::function<void(const std::vector<std::string>& files, const std::string& output)>
        pdf_from_images;
    std::function<void(const std::string& path, const std::string& output)> office_to_pdf;
    std::function<void(const std::string& pdf_path, const std::string& output,
                       const PdfLimits& limits)>
        pdf_to_docx;
    std::function<void(const std::string& pdf_path, const std::string& output,
                       const PdfLimits& limits)>
        pdf_to_xlsx;
};

// The engine's real converters.
const Converters& engine_converters();

// `options` reach the converters that they concern (the PDF limits, the PDF converters).
void convert_one(const std::string& path, const std::string& output, const Converters& converters,
                 const ConversionOptions& options = {});
void convert_one(const std::string& path, const std::string& output,
                 const ConversionOptions& options = {});

bool is_image_extension(const std::string& extension);
bool is_office_extension(const std::string& extension);

}  // namespace quorvane
