#include "online/RuleDatabase.h"

#include "rules/DatabaseDate.h"
#include "rules/RuleFile.h"
#include "system/TextFile.h"

namespace quellox {

bool IsValidPublicDatabase(std::string_view text) { return PublicDatabaseDate(text).has_value(); }

std::optional<std::int32_t> PublicDatabaseDate(std::string_view text) {
  // The file is written behind a mark of its own; a second one would spoil the date.
  if (text.starts_with(kUtf8Bom)) {
    return std::nullopt;
  }
  const RuleFileReadResult parsed = ParseRuleFile(text, true);
  if (parsed.Status != RuleFileStatus::Ok) {
    return std::nullopt;
  }
  return DatabaseDateOf(parsed.FirstLine);
}

}  // namespace quellox
