#pragma once
// Checks that an Office file holds what its extension names before LibreOffice is given it:
// LibreOffice "converts" anything it can guess a format for (random bytes named .doc become a
// PDF of garbage), and judges the format by content rather than by name.

#include <string>

namespace quorvane::automation {

enum class OfficeApplication { word, excel };

// Throws AutomationError naming the file unless it exists and is a document of `application`
// of the kind its extension names: an OLE2 compound file for .doc and .xls, a ZIP package with
// the Word or the Excel main part for .docx, .xlsx and .xlsm. An OLE2 file under an OOXML name
// is an encrypted package and is reported as protected by a password.
void check_office_file(const std::string& path, OfficeApplication application);

}  // namespace quorvane::automation
