#include "rules/RuleKey.h"

#include <cstdint>

#include "rules/RuleFile.h"

namespace quellox {

std::string RuleKey(const TRuleInfo& rule) {
  // FNV-1a: stable across builds and platforms, which std::hash is not.
  std::uint64_t hash = 14695981039346656037ULL;
  const auto add = [&hash](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ULL;
    }
  };
  add(rule.IsPublic ? "P\n" : "O\n");
  add(FormatRuleLine(rule));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    hash >>= 4;
  }
  return key;
}

bool IsRuleKey(std::string_view text) {
  if (text.size() != 16) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace quellox
