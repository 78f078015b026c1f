#pragma once
// Word documents and Excel workbooks to PDF, by driving the application through automation: a
// fresh hidden instance per file opens the input, exports it as PDF and quits. On Linux
// LibreOffice stands in for Word and Excel behind the same automation interface.

#include <string>

namespace quorvane {

namespace automation {
class Server;
}

void office_to_pdf(const std::string& path, const std::string& output);
// The same against a given automation server (tests drive it with a recording one).
void office_to_pdf_with_server(const std::string& path, const std::string& output,
                               automation::Server& server);

}  // namespace quorvane
