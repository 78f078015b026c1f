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
    std::function<void(const std::vector<std::string>& files, const std::string& output,
                       const ConversionOptions& options)>
        pdf_from_images;
    std::function<void(const std::string& path, const std::string& output,
                       const ConversionOptions& options)>
        office_to_pdf;
    std::function<void(const std::string& pdf_path, const std::string& output,
                       const ConversionOptions& options)>
        pdf_to_docx;
    std::function<void(const std::string& pdf_path, const std::string& output,
                       const ConversionOptions& options)>
        pdf_to_xlsx;
};

// The engine's real converters.
const Converters& engine_converters();

enum class Route { images_to_pdf, office_to_pdf, pdf_to_docx, pdf_to_xlsx };

// The converter that a pair of paths goes to, by their names alone; throws the refusals
// ("Unsupported input type: <extension>", "PDF output must be DOCX or XLSX.").
Route route_for(const std::string& path, const std::string& output);

void convert_one(const std::string& path, const std::string& output, const Converters& converters,
                 const ConversionOptions& options = {});
void convert_one(const std::string& path, const std::string& output,
                 const ConversionOptions& options = {});

}  // namespace quorvane
