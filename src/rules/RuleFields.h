// A rule's fields, described once. The rule files, the rule editor, the rule list and the
// upload text all walk this table; a new field is a member of TRuleInfo, a row here and
// the editor's control for it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/EditorView.h"
#include "rules/TRuleInfo.h"

namespace quellox {

enum class RuleFieldKind { Text, Flag, Number };

struct RuleField {
  std::string_view Name;
  RuleFieldKind Kind;
  std::size_t FilePosition;      // its place among the "|"-separated parts of a rule line
  EditorControl Control;         // the editor's edit box or check box
  std::string_view UploadKey;    // what names it in an uploaded rule's text
  std::string_view ColumnTitle;  // its column in the rule list; empty when the list leaves it out
  int ColumnWidth = 0;
  // The member that holds it, by kind.
  std::string TRuleInfo::*Text = nullptr;
  bool TRuleInfo::*Flag = nullptr;
  std::int32_t TRuleInfo::*Number = nullptr;
  // A text field: what the editor says when it holds what a rule line cannot.
  std::string_view NotStorable = {};
  // A field added after the first version: a line written before it has no part for it and
  // reads as this text, and a line leaves the part out while it holds this text, so files
  // and rule keys (which hash the line) stay as they were. Such fields come last in a line.
  std::optional<std::string_view> Default = std::nullopt;
};

// In the editor's order on screen, which is also the order of the upload text.
inline constexpr auto kRuleFields = std::to_array<RuleField>({
    {.Name = "Caption",
     .Kind = RuleFieldKind::Text,
     .FilePosition = 0,
     .Control = EditorControl::edtCaption,
     .UploadKey = "窗口标题:",
     .ColumnTitle = "窗口标题",
     .ColumnWidth = 84,
     .Text = &TRuleInfo::Caption,
     .NotStorable = "标题内容不能包含 \"|\" 或换行符!"},
    {.Name = "ClassName",
     .Kind = RuleFieldKind::Text,
     .FilePosition = 1,
     .Control = EditorControl::edtClass,
     .UploadKey = "类名:",
     .ColumnTitle = "类名",
     .ColumnWidth = 72,
     .Text = &TRuleInfo::ClassName,
     .NotStorable = "类名不能包含 \"|\" 或换行符!"},
    {.Name = "SizeText",
     .Kind = RuleFieldKind::Text,
     .FilePosition = 2,
     .Control = EditorControl::edtSize,
     .UploadKey = "宽高:",
     .ColumnTitle = "窗口大小",
     .ColumnWidth = 60,
     .Text = &TRuleInfo::SizeText,
     .NotStorable = "窗口大小不能包含 \"|\" 或换行符!"},
    {.Name = "ForceTerminate",
     .Kind = RuleFieldKind::Flag,
     .FilePosition = 4,
     .Control = EditorControl::chkForceTerminate,
     .UploadKey = "是否强制关闭进程:",
     .Flag = &TRuleInfo::ForceTerminate},
    {.Name = "ProcName",
     .Kind = RuleFieldKind::Text,
     .FilePosition = 3,
     .Control = EditorControl::edtProcName,
     .UploadKey = "进程名:",
     .Text = &TRuleInfo::ProcName,
     .NotStorable = "进程名字不能包含 \"|\" 或换行符!"},
    {.Name = "MouseClk",
     .Kind = RuleFieldKind::Flag,
     .FilePosition = 5,
     .Control = EditorControl::chkMouseClk,
     .UploadKey = "是否模拟鼠标点击关闭按钮:",
     .Flag = &TRuleInfo::MouseClk},
    {.Name = "OffsetX",
     .Kind = RuleFieldKind::Number,
     .FilePosition = 6,
     .Control = EditorControl::edtOffsetX,
     .UploadKey = "鼠标X:",
     .Number = &TRuleInfo::OffsetX},
    {.Name = "OffsetY",
     .Kind = RuleFieldKind::Number,
     .FilePosition = 7,
     .Control = EditorControl::edtOffsetY,
     .UploadKey = "Y:",
     .Number = &TRuleInfo::OffsetY},
#ifdef QUELLOX_RULE_FIELD_TRIAL
    {.Name = "Note",
     .Kind = RuleFieldKind::Text,
     .FilePosition = 8,
     .Control = EditorControl::edtNote,
     .UploadKey = "备注:",
     .Text = &TRuleInfo::Note,
     .NotStorable = "备注不能包含 \"|\" 或换行符!",
     .Default = ""},
#endif
});

inline constexpr std::size_t kRuleFieldCount = kRuleFields.size();

// The field at each place of a rule line.
inline constexpr auto kRuleFieldAtPosition = [] {
  std::array<std::size_t, kRuleFieldCount> at{};
  for (std::size_t i = 0; i < kRuleFieldCount; ++i) at[kRuleFields[i].FilePosition] = i;
  return at;
}();

// The parts every line has: those of the fields without a default.
inline constexpr std::size_t kRequiredRuleParts = static_cast<std::size_t>(std::count_if(
    kRuleFields.begin(), kRuleFields.end(), [](const RuleField& field) { return !field.Default.has_value(); }));

static_assert(
    [] {
      std::array<bool, kRuleFieldCount> taken{};
      for (const RuleField& field : kRuleFields) {
        if (field.FilePosition >= kRuleFieldCount || taken[field.FilePosition]) return false;
        taken[field.FilePosition] = true;
        // An older line stops before the fields it did not know.
        if (field.Default.has_value() != (field.FilePosition >= kRequiredRuleParts)) return false;
        if ((field.Kind == RuleFieldKind::Text) == field.NotStorable.empty()) return false;
      }
      return true;
    }(),
    "each field its own place in a line, the defaulted ones last, a message for each text field");

// One text per field, in kRuleFields' order: a field as the editor shows it, or as a
// rule line holds it.
using RuleFieldTexts = std::array<std::string, kRuleFieldCount>;

// A flag as a rule line and the upload text write it.
inline std::string_view FlagText(bool on) { return on ? "1" : "0"; }

// The field's value as a rule line holds it.
std::string FieldText(const RuleField& field, const TRuleInfo& rule);

}  // namespace quellox
