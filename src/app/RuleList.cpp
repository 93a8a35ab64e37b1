/*
 * Keeps the rules in an immutable shared vector and turns them into the cells of the main window's
 * list. A change copies the vector, edits the copy and then swaps the pointer, while the row
 * numbers sit in a parallel vector that must grow and shrink in step. The key index is rebuilt
 * lazily when the pointer no longer matches. Column titles and cell texts both follow the order of
 * the shown fields, so the two must change together.
 */
#include "app/RuleList.h"

#include <array>

#include "rules/RuleFields.h"
#include "rules/RuleKey.h"

namespace quellox {

void RuleList::Append(const Rules& more) {
  if (more.empty()) return;
  auto next = std::make_shared<Rules>();
  next->reserve(rules_->size() + more.size());
  next->insert(next->end(), rules_->begin(), rules_->end());
  next->insert(next->end(), more.begin(), more.end());
  rules_ = std::move(next);
  // Only the new rows get numbers: with five rules listed, a sixth gets 6.
  numbers_.reserve(rules_->size());
  while (numbers_.size() < rules_->size()) numbers_.push_back(static_cast<int>(numbers_.size()) + 1);
}

int RuleList::FindKey(const std::string& key) const {
  // The pointer tells whether keys_ belongs to the present vector, so no change has to reset the
  // index. Being weak, it does not keep an old vector's rules alive, and an expired one locks to
  // null, which never equals rules_.
  if (keysOf_.lock() != rules_) {
    keys_.clear();
    // Walking backwards lets the lowest row win a shared key: for rows 2 and 5, 5 is stored first
    // and then overwritten by 2.
    for (int i = Count() - 1; i >= 0; --i) keys_[RuleKey(At(i))] = i;
    keysOf_ = rules_;
  }
  const auto found = keys_.find(key);
  return found == keys_.end() ? -1 : found->second;
}

void RuleList::Add(const TRuleInfo& rule) { Append(Rules{rule}); }

void RuleList::Update(int index, const TRuleInfo& fields) {
  if (!IsValidIndex(index)) return;
  auto next = std::make_shared<Rules>(*rules_);
  TRuleInfo& rule = (*next)[static_cast<std::size_t>(index)];
  // Where a rule came from is the list's to know, so the flag is saved across the assignment,
  // whatever the caller's copy says.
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

namespace {

// The fields that the rule list shows, in column order after the number.
std::vector<const RuleField*> ShownFields() {
  std::vector<const RuleField*> shown;
  for (const RuleField& field : kRuleFields) {
    if (!field.ColumnTitle.empty()) shown.push_back(&field);
  }
  return shown;
}

}  // namespace

namespace {

constexpr RuleListColumn kNumberColumn{"序号", 36};
constexpr std::array<RuleListColumn, 3> kMarkColumns{{{"公共", 36}, {"状态", 46}, {"拦截次数", 58}}};

// The list's width inside its border, beside its vertical scroll bar (a database has more
// rules than the list has room for): together the columns fill it, so none lies out of sight.
constexpr int kRuleListClientWidth = 392;
// Widening or adding a column stops the build until the others give up as many pixels.
static_assert(
    [] {
      int width = kNumberColumn.Width;
      for (const RuleField& field : kRuleFields) width += field.ColumnWidth;
      for (const RuleListColumn& column : kMarkColumns) width += column.Width;
      return width == kRuleListClientWidth;
    }(),
    "the rule list's columns fill its width");

}  // namespace

std::vector<RuleListColumn> RuleListColumns() {
  std::vector<RuleListColumn> columns{kNumberColumn};
  for (const RuleField* field : ShownFields()) columns.push_back({field->ColumnTitle, field->ColumnWidth});
  columns.insert(columns.end(), kMarkColumns.begin(), kMarkColumns.end());
  return columns;
}

void RuleRows::CellText(int row, int column, std::string& out) const {
  static const std::vector<const RuleField*> shown = ShownFields();
  if (!rules_.IsValidIndex(row) || column < 0) return;
  const TRuleInfo& rule = rules_.At(row);
  const auto index = static_cast<std::size_t>(column);
  // With n shown fields, column 0 is the number, 1 to n are fields, and n+1 to n+3 are the marks,
  // hence the index - 1. Columns past these add nothing.
  if (index == 0) {
    out += std::to_string(rules_.Number(row));
  } else if (index <= shown.size()) {
    out += FieldText(*shown[index - 1], rule);
  } else if (index == shown.size() + 1) {
    out += rule.IsPublic ? "是" : "否";
  } else if (index == shown.size() + 2 && marks_) {
    out += marks_->Off(rule) ? "已停用" : "启用";
  } else if (index == shown.size() + 3 && marks_) {
    out += std::to_string(marks_->Blocks(rule));
  }
}

}  // namespace quellox
