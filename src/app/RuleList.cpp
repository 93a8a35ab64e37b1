#include "app/RuleList.h"

namespace quellox {

void RuleList::Append(const Rules& more) {
  if (more.empty()) return;
  auto next = std::make_shared<Rules>(*rules_);
  next->insert(next->end(), more.begin(), more.end());
  rules_ = std::move(next);
}

void RuleList::Add(const TRuleInfo& rule) { Append(Rules{rule}); }

void RuleList::Update(int index, const TRuleInfo& fields) {
  if (!IsValidIndex(index)) return;
  auto next = std::make_shared<Rules>(*rules_);
  TRuleInfo& rule = (*next)[static_cast<std::size_t>(index)];
  const bool isPublic = rule.IsPublic;
  rule = fields;
  rule.IsPublic = isPublic;
  rules_ = std::move(next);
}

void RuleList::Delete(int index) {
  if (!IsValidIndex(index)) return;
  auto next = std::make_shared<Rules>(*rules_);
  next->erase(next->begin() + index);
  rules_ = std::move(next);
}

void RuleList::Clear() { rules_ = std::make_shared<const Rules>(); }

}  // namespace quellox
