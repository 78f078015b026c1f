#pragma once
// The values of Word's and Excel's object models that the Office converter passes and the
// LibreOffice stand-in checks, named once for both.

#include <cstdint>
#include <string_view>

namespace quorvane::automation {

inline constexpr std::string_view WORD_PROG_ID = "Word.Application";
inline constexpr std::string_view EXCEL_PROG_ID = "Excel.Application";

// msoAutomationSecurityForceDisable: documents opened through automation run none of their
// macros (an .xlsm or a .doc may carry an open event).
inline constexpr std::int32_t FORCE_DISABLE_MACROS = 3;
inline constexpr std::int32_t WORD_FORMAT_PDF = 17;  // wdExportFormatPDF
inline constexpr std::int32_t EXCEL_TYPE_PDF = 0;    // xlTypePDF
inline constexpr std::int32_t WORD_ALERTS_NONE = 0;  // wdAlertsNone

}  // namespace quorvane::automation
