// Which rule made each block: kept in a file of its own beside the block log, whose three
// fields other programs and older copies of ours read as they are. One line per block:
// the log line's index, P (public) or O (the user's), the rule's number then, its key, and
// a check of the log line, so a log changed behind our back shows no wrong rule. A line
// "= <key> <key>" says the user edited the rule with the first key into the second: its
// blocks so far are the edited rule's (older copies pass over a line of three fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ports/FileSystem.h"

namespace quellox {

struct BlockRule {
  bool IsPublic = false;
  int Number = 0;
  std::string Key;  // RuleKey
  friend bool operator==(const BlockRule&, const BlockRule&) = default;
};

// "公共 12" or "自定义 3", as the block list shows it.
std::string BlockRuleText(const BlockRule& rule);

class BlockRules {
 public:
  BlockRules(FileSystem& files, std::string fileName) : files_(files), fileName_(std::move(fileName)) {}

  // Reads the file; line(i) gives the log's line i, so each entry is checked against it.
  template <typename LineAt>
  void Load(std::size_t lineCount, LineAt&& line) {
    byLine_.clear();
    counts_.clear();
    unwritten_.clear();
    stamp_ = files_.Stamp(fileName_);
    renamed_.clear();
    const std::optional<std::string> bytes = files_.ReadAll(fileName_);
    cutLast_ = bytes && !bytes->empty() && bytes->back() != '\n';
    if (!bytes) return;
    std::size_t start = 0;
    while (start < bytes->size()) {
      std::size_t end = bytes->find('\n', start);
      if (end == std::string::npos) end = bytes->size();
      Parsed parsed;
      const std::string_view text = std::string_view(*bytes).substr(start, end - start);
      if (std::string from, to; ParseRename(text, from, to)) {
        Move(from, to);
      } else if (Parse(text, parsed)) {
        ++counts_[parsed.Rule.Key];
        if (parsed.Line < lineCount && parsed.Check == LineCheck(line(parsed.Line))) {
          byLine_[parsed.Line] = std::move(parsed.Rule);
        }
      }
      start = end + 1;
    }
  }
  // The block of log line index, whose text is line, was made by rule. An entry the side
  // file could not take goes with the next one; the file is only ever appended to, so a
  // moment's lock costs no earlier entry.
  void Record(std::size_t index, std::string_view line, const BlockRule& rule);
  // The user edited the rule with key from into the rule with key to.
  void Rename(const std::string& from, const std::string& to);
  // The key a rule's blocks are kept under now: key, or what it was edited into since.
  const std::string& CurrentKey(const std::string& key) const;
  // The rule of log line index; nullptr for a line recorded before rules were kept.
  const BlockRule* RuleOf(std::size_t index) const;
  // How many blocks the rule with this key made, over every run.
  std::uint32_t Blocks(const std::string& key) const;

 private:
  struct Parsed {
    std::size_t Line = 0;
    BlockRule Rule;
    std::string Check;
  };
  static bool Parse(std::string_view text, Parsed& parsed);
  static bool ParseRename(std::string_view text, std::string& from, std::string& to);
  void Move(const std::string& from, const std::string& to);
  static std::string LineCheck(std::string_view line);
  // Appends what is unwritten; false when the file did not take it.
  bool WriteUnwritten();

  FileSystem& files_;
  std::string fileName_;
  std::string unwritten_;           // entries the file has not taken yet, in order
  std::optional<FileStamp> stamp_;  // the file as we last saw it
  bool cutLast_ = false;            // its last line has no break: a write that did not finish
  std::unordered_map<std::size_t, BlockRule> byLine_;
  std::unordered_map<std::string, std::uint32_t> counts_;
  // Edited from → into; never a cycle, as an edit's result never leads on.
  std::unordered_map<std::string, std::string> renamed_;
};

}  // namespace quellox
