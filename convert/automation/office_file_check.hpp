#pragma once
// Checks that an Office file holds what its extension names before LibreOffice is given it:
// LibreOffice "converts" anything it can guess a format for (random bytes named .doc become a
// PDF of garbage), and judges the format by content rather than by name.

#include <string>

namespace quorvane::automation {

enum class OfficeApplication { word, excel };

// The formats the check tells apart, each read by an import filter of its own.
enum class OfficeFormat {
    word_6,             // .doc of Word 6.0
    word_95,            // .doc of Word 95
    word_97,            // .doc of Word 97 to 2003
    word_2007,          // .docx
    excel_4,            // .xls of Excel 2 to 4: a bare BIFF stream
    excel_97,           // .xls of Excel 5 to 2003: a compound file with a workbook stream
    excel_2007,         // .xlsx
    excel_2007_macros,  // .xlsm
};

// Throws AutomationError naming the file unless it exists and is a document of `application`
// of the kind its extension names, and tells which format it is in: for .doc a compound file
// whose WordDocument stream starts with the file information block of Word 6.0 or later; for
// .xls a compound file with a Workbook or Book stream, or a bare BIFF2 to BIFF4 stream; for
// .docx, .xlsx and .xlsm a ZIP package with the Word or the Excel main part. A compound file
// under an OOXML name is an encrypted package and is reported as protected by a password.
OfficeFormat check_office_file(const std::string& path, OfficeApplication application);

}  // namespace quorvane::automation
