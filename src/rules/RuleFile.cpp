#include "rules/RuleFile.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "system/StringFunctions.h"
#include "system/TextFile.h"
#include "system/Utf.h"

namespace quellox {

namespace {

constexpr std::size_t kFieldCount = 8;
// A zero character would end the file's text on reading.
constexpr std::string_view kUnstorable{"|\r\n\0", 4};

// A signed decimal whole number that fits in 32 bits, and nothing else.
std::optional<std::int32_t> ParseOffset(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') {
      return std::nullopt;
    }
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<TRuleInfo> ParseRuleLine(std::string_view line, bool isPublic) {
  const std::vector<std::string> fields = SplitText(line, '|');
  if (fields.size() < kFieldCount) {
    return std::nullopt;
  }
  const auto offsetX = ParseOffset(fields[6]);
  const auto offsetY = ParseOffset(fields[7]);
  if (!offsetX || !offsetY) {
    return std::nullopt;
  }
  return TRuleInfo{
      .Caption = fields[0],
      .ClassName = fields[1],
      .SizeText = fields[2],
      .ProcName = fields[3],
      .ForceTerminate = fields[4] == "1",
      .MouseClk = fields[5] == "1",
      .OffsetX = *offsetX,
      .OffsetY = *offsetY,
      .IsPublic = isPublic,
  };
}

}  // namespace

RuleFileReadResult ParseRuleFile(std::string_view bytes, bool isPublic) {
  RuleFileReadResult result;
  if (bytes.empty() || bytes == kUtf8Bom) {
    result.Status = RuleFileStatus::Empty;
    return result;
  }
  result.Status = RuleFileStatus::Unreadable;
  if (!IsValidUtf8(bytes)) {
    return result;
  }
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
  }
  const std::vector<std::string> lines = SplitLines(bytes);
  if (lines.empty()) {
    return result;
  }
  result.FirstLine = lines.front();
  result.Status = RuleFileStatus::Ok;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      continue;
    }
    auto rule = ParseRuleLine(lines[i], isPublic);
    if (!rule) {
      result.Status = RuleFileStatus::Malformed;
      break;
    }
    result.Rules.push_back(std::move(*rule));
  }
  return result;
}

RuleFileReadResult ReadRuleFile(FileSystem& files, const std::string& fileName, bool isPublic) {
  if (!files.Exists(fileName)) {
    return {};
  }
  const auto bytes = files.ReadAll(fileName);
  if (!bytes) {
    RuleFileReadResult unreadable;
    unreadable.Status = RuleFileStatus::Unreadable;
    return unreadable;
  }
  return ParseRuleFile(*bytes, isPublic);
}

std::string FormatRuleLine(const TRuleInfo& rule) {
  std::string line;
  for (const std::string* text : {&rule.Caption, &rule.ClassName, &rule.SizeText, &rule.ProcName}) {
    line += StorablePrefix(*text);
    line += '|';
  }
  line += rule.ForceTerminate ? "1|" : "0|";
  line += rule.MouseClk ? "1|" : "0|";
  line += std::to_string(rule.OffsetX);
  line += '|';
  line += std::to_string(rule.OffsetY);
  return line;
}

std::string FormatPrivateRuleFile(int todayStamp, const std::vector<TRuleInfo>& rules) {
  std::string bytes(kUtf8Bom);
  bytes += std::to_string(todayStamp);
  bytes += "\r\n";
  for (const TRuleInfo& rule : rules) {
    if (!rule.IsPublic) {
      bytes += FormatRuleLine(rule);
      bytes += "\r\n";
    }
  }
  return bytes;
}

bool SavePrivateRuleFile(FileSystem& files, const std::string& fileName, int todayStamp,
                         const std::vector<TRuleInfo>& rules) {
  return files.Replace(fileName, FormatPrivateRuleFile(todayStamp, rules));
}

bool IsStorableRuleText(std::string_view text) { return text.find_first_of(kUnstorable) == std::string_view::npos; }

std::string StorablePrefix(std::string_view text) {
  return std::string(text.substr(0, text.find_first_of(kUnstorable)));
}

}  // namespace quellox
