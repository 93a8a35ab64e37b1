/*
 * Converts between the bytes of a rule file and a list of TRuleInfo. Reading checks the whole text
 * as UTF-8, sets the first line apart and parses the later ones by walking kRuleFields; writing
 * walks the same table, so both directions agree on each field's place. Saving builds the full
 * text in memory before handing it to Replace.
 */
#include "rules/RuleFile.h"

#include <array>
#include <cstdint>
#include <optional>

#include "rules/RuleFields.h"
#include "system/StringFunctions.h"
#include "system/TextFile.h"
#include "system/Utf.h"
#include "system/WholeNumber.h"

namespace quellox {

namespace {

// A zero character would end the file's text on reading.
constexpr std::string_view kUnstorable{"|\r\n\0", 4};

std::optional<TRuleInfo> ParseRuleLine(std::string_view line, bool isPublic) {
  const std::vector<std::string> parts = SplitText(line, '|');
  if (parts.size() < kRequiredRuleParts) {
    return std::nullopt;
  }
  TRuleInfo rule{.IsPublic = isPublic};
  for (const RuleField& field : kRuleFields) {
    // The size check above makes *field.Default valid here: the table's static_assert gives every
    // place from kRequiredRuleParts on a default. Parts beyond the last known field are ignored.
    const std::string_view part = field.FilePosition < parts.size() ? parts[field.FilePosition] : *field.Default;
    switch (field.Kind) {
      case RuleFieldKind::Text:
        rule.*field.Text = std::string(part);
        break;
      case RuleFieldKind::Flag:
        // Text other than exactly "1" reads as off and does not make the line malformed, unlike a
        // bad number.
        rule.*field.Flag = part == FlagText(true);
        break;
      case RuleFieldKind::Number:
        if (const auto number = ParseWholeNumber<std::int32_t>(part)) {
          rule.*field.Number = *number;
        } else {
          return std::nullopt;
        }
        break;
    }
  }
  return rule;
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
    // A blank line has too few parts and would end the read as Malformed, so it is passed over.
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
    RuleFileReadResult notOpened;
    notOpened.Status = RuleFileStatus::NotOpened;
    return notOpened;
  }
  return ParseRuleFile(*bytes, isPublic);
}

std::string FormatRuleLine(const TRuleInfo& rule) {
  std::array<std::string, kRuleFieldCount> parts;
  for (const RuleField& field : kRuleFields) {
    // Parts go by FilePosition, not table order: ForceTerminate is the fourth row but lands in
    // parts[4], after ProcName in parts[3].
    parts[field.FilePosition] =
        field.Kind == RuleFieldKind::Text ? StorablePrefix(rule.*field.Text) : FieldText(field, rule);
  }
  // A later field left at its default is left out, so the line stays as an older version
  // wrote it.
  std::size_t count = kRuleFieldCount;
  // Trimming runs from the end only, since a default followed by a kept part must hold its place.
  // With Note compiled in, an empty one takes count from 9 to 8; without it both bounds are 8 and
  // nothing is trimmed.
  while (count > kRequiredRuleParts && parts[count - 1] == *kRuleFields[kRuleFieldAtPosition[count - 1]].Default) {
    --count;
  }
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) line += '|';
    line += parts[i];
  }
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
