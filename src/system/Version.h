// The program's version and build date.
#pragma once

#include <string>

namespace quellox {

inline constexpr const char* kSoftVersion = "3.01";
inline constexpr int kBuildDate = 160706;  // yymmdd
inline constexpr const char* kWindowCaption = "Quellox v3.0";

// Built by `scripts/release --dev` (or with QUELLOX_DEV_BUILD): a test build that may talk
// to a development server and trust no signing key, so it must never pass for a release.
extern const bool kIsTestBuild;

// The version as the about page shows it: a test build says it is one.
std::string AboutVersionText(bool testBuild = kIsTestBuild);

// "20" followed by a yymmdd date, as the about page shows it.
std::string AboutDateText(int yymmdd);
std::string AboutDateText(const std::string& yymmddText);

}  // namespace quellox
