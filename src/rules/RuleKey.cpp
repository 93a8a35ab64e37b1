/*
 * Hashes an origin mark, then the rule's formatted line, into a hex key, so changing what
 * FormatRuleLine writes changes the keys too.
 */
#include "rules/RuleKey.h"

#include <cstdint>

#include "rules/RuleFile.h"
#include "system/Fnv1a.h"

namespace quellox {

std::string RuleKey(const TRuleInfo& rule) {
  return Fnv1a<std::uint64_t>().Add(rule.IsPublic ? "P\n" : "O\n").Add(FormatRuleLine(rule)).Hex();
}

bool IsRuleKey(std::string_view text) {
  if (text.size() != 16) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace quellox
