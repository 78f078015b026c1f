#pragma once
// The program's name and version: the window title and the title of every message box.

namespace quorvane {

inline constexpr const char* APP_NAME = "Quorvane";
inline constexpr const char* VERSION = "0.1.0";

}  // namespace quorvane
