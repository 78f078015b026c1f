#pragma once
// Word documents and Excel workbooks to PDF, by driving the application through automation: a
// fresh hidden instance per file opens the input, exports it as PDF and quits. On Linux
// LibreOffice stands in for Word and Excel behind the same automation interface.

#include <string>

#include "core/problem.hpp"

namespace quorvane {

namespace automation {
class Server;
}

// When the instance cannot be told to quit, the first error wins: a failed export is reported
// as such (the quit failure added to its message), and after the output was committed the quit
// failure only becomes a warning through `warn`, since the PDF is complete.
void office_to_pdf(const std::string& path, const std::string& output,
                   const WarningSink& warn = {});
// The same against a given automation server (tests drive it with a recording one).
void office_to_pdf_with_server(const std::string& path, const std::string& output,
                               automation::Server& server, const WarningSink& warn = {});

}  // namespace quorvane
