#include "app/RuleList.h"

namespace quellox {

void RuleList::Append(const Rules& more) {
  if (more.empty()) return;
  auto next = std::make_shared<Rules>();
  next->reserve(rules_->size() + more.size());
  next->insert(next->end(), rules_->begin(), rules_->end());
  next->insert(next->end(), more.begin(), more.end());
  rules_ = std::move(next);
  numbers_.reserve(rules_->size());
  while (numbers_.size() < rules_->size()) numbers_.push_back(static_cast<int>(numbers_.size()) + 1);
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
  numbers_.erase(numbers_.begin() + index);
}

void RuleList::Clear() {
  rules_ = std::make_shared<const Rules>();
  numbers_.clear();
}

void RuleRows::CellText(int row, int column, std::string& out) const {
  if (!rules_.IsValidIndex(row)) return;
  const TRuleInfo& rule = rules_.At(row);
  switch (column) {
    case 0:
      out += std::to_string(rules_.Number(row));
      break;
    case 1:
      out += rule.Caption;
      break;
    case 2:
      out += rule.ClassName;
      break;
    case 3:
      out += rule.SizeText;
      break;
    case 4:
      out += rule.IsPublic ? "是" : "否";
      break;
    default:
      break;
  }
}

}  // namespace quellox
