/*
 * Turns block rules into lines of a side file and back, and keeps three maps: rule by log index,
 * count by key, and edited key to current key. Record and Rename change the maps, then queue text
 * in unwritten_ for WriteUnwritten. Load replays the file through Parse, ParseRename and Move, so
 * line order matters: a rename moves only the counts gathered before it.
 */
#include "blocklog/BlockRules.h"

#include <charconv>
#include <vector>

#include "system/Fnv1a.h"

namespace quellox {
namespace {

// Empty fields are kept: "a b " gives three, the last empty, so a stray space fails the callers'
// checks. The views point into text.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = text.find(' ', start);
    fields.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return fields;
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The number must fill the whole field: "12x" stops early and is refused, as is a value out of
  // range.
  return error == std::errc() && end == text.data() + text.size();
}

bool IsHex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string BlockRuleText(const BlockRule& rule) {
  return std::string(rule.IsPublic ? "公共 " : "自定义 ") + std::to_string(rule.Number);
}

std::string BlockRules::LineCheck(std::string_view line) { return Fnv1a<std::uint32_t>().Add(line).Hex(); }

bool BlockRules::Parse(std::string_view text, Parsed& parsed) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != 5 || (fields[1] != "P" && fields[1] != "O")) return false;
  if (!ReadNumber(fields[0], parsed.Line) || !ReadNumber(fields[2], parsed.Rule.Number)) return false;
  if (!IsHex(fields[3], 16) || !IsHex(fields[4], 8)) return false;
  parsed.Rule.IsPublic = fields[1] == "P";
  parsed.Rule.Key = std::string(fields[3]);
  parsed.Check = std::string(fields[4]);
  return true;
}

void BlockRules::Record(std::size_t index, std::string_view line, const BlockRule& rule) {
  byLine_[index] = rule;
  // Counted even when index already had a rule; Load likewise counts entries whose check fails.
  ++counts_[rule.Key];
  unwritten_ += std::to_string(index) + (rule.IsPublic ? " P " : " O ") + std::to_string(rule.Number) + " " + rule.Key +
                " " + LineCheck(line) + "\r\n";
  WriteUnwritten();
}

bool BlockRules::WriteUnwritten() {
  const std::optional<FileStamp> now = files_.Stamp(fileName_);
  if (now != stamp_) {
    // Changed behind our back (or made or cut by another copy): look at how it ends now.
    const std::optional<std::string> bytes = now ? files_.ReadAll(fileName_) : std::string();
    // unwritten_ and stamp_ stay as they were, so the next call looks at the file again.
    if (!bytes) return false;
    cutLast_ = !bytes->empty() && bytes->back() != '\n';
  }
  // After a cut last line the entry starts a line of its own, or both would read as one
  // damaged entry; the cut one is lost either way.
  const std::string bytes = (cutLast_ ? "\r\n" : "") + unwritten_;
  const bool written = now ? files_.Append(fileName_, bytes) : files_.Replace(fileName_, bytes);
  if (!written) return false;
  unwritten_.clear();
  cutLast_ = false;
  // Taken after our own write, or the next call would read the whole file again.
  stamp_ = files_.Stamp(fileName_);
  return true;
}

bool BlockRules::ParseRename(std::string_view text, std::string& from, std::string& to) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != 3 || fields[0] != "=" || !IsHex(fields[1], 16) || !IsHex(fields[2], 16)) return false;
  from = std::string(fields[1]);
  to = std::string(fields[2]);
  return true;
}

void BlockRules::Move(const std::string& from, const std::string& to) {
  if (from == to) return;
  if (const auto found = counts_.find(from); found != counts_.end()) {
    counts_[to] += found->second;
    // Erased by key, as inserting to may rehash and invalidate found.
    counts_.erase(from);
  }
  // The rule edited into is current again, whatever it was edited into before.
  renamed_.erase(to);
  renamed_[from] = to;
  // Keeps every lookup one step long: after A to B, then B to C, both A and B lead to C.
  for (auto& [old, into] : renamed_) {
    if (into == from) into = to;
  }
}

// Both keys must be 16 lower-case hex digits, or the next Load drops the line.
void BlockRules::Rename(const std::string& from, const std::string& to) {
  if (from == to) return;
  Move(from, to);
  unwritten_ += "= " + from + " " + to + "\r\n";
  WriteUnwritten();
}

// May return key itself, so a temporary must not be passed if the result is kept.
const std::string& BlockRules::CurrentKey(const std::string& key) const {
  const auto found = renamed_.find(key);
  return found == renamed_.end() ? key : found->second;
}

const BlockRule* BlockRules::RuleOf(std::size_t index) const {
  const auto found = byLine_.find(index);
  return found == byLine_.end() ? nullptr : &found->second;
}

// Does not follow renames: pass CurrentKey's result for an edited rule.
std::uint32_t BlockRules::Blocks(const std::string& key) const {
  const auto found = counts_.find(key);
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace quellox
