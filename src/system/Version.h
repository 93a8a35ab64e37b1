// The program's version and build date.
#pragma once

#include <string>

namespace quellox {

inline constexpr const char* kSoftVersion = "3.01";
inline constexpr int kBuildDate = 160706;  // yymmdd
inline constexpr const char* kWindowCaption = "Quellox v3.0";

// "20" followed by a yymmdd date, as the about page shows it.
std::string AboutDateText(int yymmdd);
std::string AboutDateText(const std::string& yymmddText);

}  // namespace quellox
