#include "online/RuleDatabase.h"

#include "rules/DatabaseDate.h"
#include "rules/RuleFile.h"
#include "system/TextFile.h"

namespace quellox {

bool IsValidPublicDatabase(std::string_view text) {
  // The file is written behind a mark of its own; a second one would spoil the date.
  if (text.starts_with(kUtf8Bom)) {
    return false;
  }
  const RuleFileReadResult parsed = ParseRuleFile(text, true);
  return parsed.Status == RuleFileStatus::Ok && DatabaseDateOf(parsed.FirstLine).has_value();
}

}  // namespace quellox
