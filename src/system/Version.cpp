/*
 * Builds the about page's version and date texts, and fixes at compile time whether this is a test
 * build.
 */
#include "system/Version.h"

namespace quellox {

#ifdef QUELLOX_DEV_BUILD
const bool kIsTestBuild = true;
#else
const bool kIsTestBuild = false;
#endif

std::string AboutVersionText(bool testBuild) {
  return testBuild ? std::string(kSoftVersion) + " 测试版，非正式发布" : std::string(kSoftVersion);
}

// The number 160706 gives "20160706".
std::string AboutDateText(int yymmdd) { return "20" + std::to_string(yymmdd); }
std::string AboutDateText(const std::string& yymmddText) { return "20" + yymmddText; }

}  // namespace quellox
