// A rule's identity by its content: what the user's choices about a rule (switched off, how
// often it blocked) are kept under, so they follow the rule when a database update or a
// deletion gives it another number.
#pragma once

#include <string>
#include <string_view>

#include "rules/TRuleInfo.h"

namespace quellox {

// 16 lower-case hex digits over where the rule comes from and every field a rule line holds:
// a public rule and an own rule with the same fields are two rules.
std::string RuleKey(const TRuleInfo& rule);

// Whether text has the form RuleKey gives.
bool IsRuleKey(std::string_view text);

}  // namespace quellox
