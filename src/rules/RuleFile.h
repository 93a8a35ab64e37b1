// The rule files PublicData.txt and PrivateData.txt: a header line, then one rule per
// line as the fields of kRuleFields joined by "|".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/FileSystem.h"
#include "rules/TRuleInfo.h"

namespace quellox {

enum class RuleFileStatus {
  Missing,
  Ok,
  Empty,       // zero bytes, or only the byte-order mark: a file without rules
  Malformed,   // a rule line with too few fields or a bad offset; Rules holds the lines before it
  Unreadable,  // holds no line, or is not valid UTF-8
  NotOpened,   // exists, but could not be opened: another program holds it, or access is denied
};

struct RuleFileReadResult {
  RuleFileStatus Status = RuleFileStatus::Missing;
  std::string FirstLine;
  std::vector<TRuleInfo> Rules;
};

RuleFileReadResult ParseRuleFile(std::string_view bytes, bool isPublic);
RuleFileReadResult ReadRuleFile(FileSystem& files, const std::string& fileName, bool isPublic);

// "%s|%s|%s|%s|%d|%d|%d|%d". Text fields are cut at the first character a rule line
// cannot hold, so a written file always reads back.
std::string FormatRuleLine(const TRuleInfo& rule);

// Byte-order mark, the stamp line, then every rule that is not public; CR LF after each line.
std::string FormatPrivateRuleFile(int todayStamp, const std::vector<TRuleInfo>& rules);

// Replaces the file in one step; false leaves the old file as it was.
bool SavePrivateRuleFile(FileSystem& files, const std::string& fileName, int todayStamp,
                         const std::vector<TRuleInfo>& rules);

// False when text holds "|", CR, LF or a zero character, which a rule line cannot keep.
bool IsStorableRuleText(std::string_view text);

// text up to the first character that a rule line cannot keep.
std::string StorablePrefix(std::string_view text);

}  // namespace quellox
