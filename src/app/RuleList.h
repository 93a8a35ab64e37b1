// The rule list: public rules in file order, then the user's, then rules added since.
// Every change makes a new vector, so a check cycle that holds the old one keeps
// walking valid rules whatever a command does in the middle of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/MainView.h"
#include "rules/TRuleInfo.h"

namespace quellox {

class RuleList {
 public:
  using Rules = std::vector<TRuleInfo>;

  RuleList() : rules_(std::make_shared<const Rules>()) {}

  std::shared_ptr<const Rules> Snapshot() const { return rules_; }
  int Count() const { return static_cast<int>(rules_->size()); }
  const TRuleInfo& At(int index) const { return (*rules_)[static_cast<std::size_t>(index)]; }
  bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
  // The number a rule was given when it was added: the count of rules right after.
  // Deleting a rule renumbers none of the others.
  int Number(int index) const { return numbers_[static_cast<std::size_t>(index)]; }

  // The first rule whose RuleKey is key; -1 when none is listed.
  int FindKey(const std::string& key) const;

  void Append(const Rules& more);
  void Add(const TRuleInfo& rule);
  // Replaces the eight stored fields; IsPublic stays.
  void Update(int index, const TRuleInfo& fields);
  void Delete(int index);
  void Clear();

 private:
  std::shared_ptr<const Rules> rules_;
  std::vector<int> numbers_;
  // Keys of rules_, made when first asked for: a list draws many rows between two changes.
  mutable std::weak_ptr<const Rules> keysOf_;
  mutable std::unordered_map<std::string, int> keys_;
};

// What the user's choices and the block log add to a rule's row.
class RuleMarks {
 public:
  virtual ~RuleMarks() = default;
  virtual bool Off(const TRuleInfo& rule) const = 0;
  virtual std::uint32_t Blocks(const TRuleInfo& rule) const = 0;
};

// lvData's rows, in RuleListColumns' columns.
class RuleRows final : public RowSource {
 public:
  explicit RuleRows(const RuleList& rules) : rules_(rules) {}
  void CellText(int row, int column, std::string& out) const override;
  // Without marks the state and count columns stay empty.
  void SetMarks(const RuleMarks* marks) { marks_ = marks; }

 private:
  const RuleList& rules_;
  const RuleMarks* marks_ = nullptr;
};

}  // namespace quellox
