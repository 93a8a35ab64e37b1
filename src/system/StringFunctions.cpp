/*
 * Searches, compares, splits and trims text byte by byte, without allocating except for the
 * strings and vectors returned. The caseless functions share one character comparison that folds A
 * to Z alone, so bytes of multi-byte UTF-8 characters must match exactly.
 */
#include "system/StringFunctions.h"

#include <algorithm>

namespace quellox {

namespace {

bool SameNoCase(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would be
// trimmed as control characters.
bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

// A start below 1 counts as 1, so a miss then returns 0. Looking for "b" in "abcb" from 3 searches
// from index 2, finds index 3 and returns 4; looking for "a" from 3 returns 2.
int PosFrom(std::string_view sub, std::string_view text, int start) {
  start = std::max(start, 1);
  const int none = start - 1;
  if (sub.empty() || static_cast<std::size_t>(start) > text.size()) {
    return none;
  }
  const std::size_t found = text.find(sub, static_cast<std::size_t>(start - 1));
  return found == std::string_view::npos ? none : static_cast<int>(found) + 1;
}

int NthCharPos(char ch, std::string_view text, int n) {
  if (n < 1) {
    return 0;
  }
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ch && ++seen == n) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

bool HasText(std::string_view sub, std::string_view text) {
  return !sub.empty() && !text.empty() && text.find(sub) != std::string_view::npos;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal takes the length from a alone and would read
  // past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameNoCase);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool HasTextNoCase(std::string_view sub, std::string_view text) {
  if (sub.empty() || text.empty()) {
    return false;
  }
  return std::search(text.begin(), text.end(), sub.begin(), sub.end(), SameNoCase) != text.end();
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  if (text.empty()) {
    return pieces;
  }
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) {
      // The last piece may be empty: "a," leaves begin at 2, the text's size, where substr still
      // gives an empty piece.
      pieces.emplace_back(text.substr(begin));
      return pieces;
    }
    pieces.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

std::string TrimControlAndSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsControlOrSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && IsControlOrSpace(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quellox
