#include "online/RuleDatabase.h"

#include <cstdint>

#include "rules/RuleFile.h"
#include "system/TextFile.h"

namespace quellox {

namespace {

// Start-up reads the header as a whole number; anything else would stop the program.
bool IsDatabaseDate(std::string_view header) {
  if (header.empty() || header.size() > 10) {
    return false;
  }
  std::int64_t value = 0;
  for (const char ch : header) {
    if (ch < '0' || ch > '9') {
      return false;
    }
    value = value * 10 + (ch - '0');
  }
  return value <= INT32_MAX;
}

}  // namespace

bool IsValidPublicDatabase(std::string_view text) {
  // The file is written behind a mark of its own; a second one would spoil the date.
  if (text.starts_with(kUtf8Bom)) {
    return false;
  }
  const RuleFileReadResult parsed = ParseRuleFile(text, true);
  return parsed.Status == RuleFileStatus::Ok && IsDatabaseDate(parsed.FirstLine);
}

}  // namespace quellox
