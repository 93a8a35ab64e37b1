#include "system/Version.h"

namespace quellox {

std::string AboutDateText(int yymmdd) { return "20" + std::to_string(yymmdd); }
std::string AboutDateText(const std::string& yymmddText) { return "20" + yymmddText; }

}  // namespace quellox
