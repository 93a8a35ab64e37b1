// A rule's fields, described once. The rule files, the rule editor, the rule list and the
// upload text all walk this table; a new field is a member of TRuleInfo, a row here and
// the editor's control for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
};

// In the editor's order on screen, which is also the order of the upload text.
inline constexpr std::array<RuleField, 8> kRuleFields{{
    {"Caption", RuleFieldKind::Text, 0, EditorControl::edtCaption, "窗口标题:", "窗口标题", 84, &TRuleInfo::Caption},
    {"ClassName", RuleFieldKind::Text, 1, EditorControl::edtClass, "类名:", "类名", 72, &TRuleInfo::ClassName},
    {"SizeText", RuleFieldKind::Text, 2, EditorControl::edtSize, "宽高:", "窗口大小", 60, &TRuleInfo::SizeText},
    {"ForceTerminate", RuleFieldKind::Flag, 4, EditorControl::chkForceTerminate, "是否强制关闭进程:", "", 0, nullptr,
     &TRuleInfo::ForceTerminate},
    {"ProcName", RuleFieldKind::Text, 3, EditorControl::edtProcName, "进程名:", "", 0, &TRuleInfo::ProcName},
    {"MouseClk", RuleFieldKind::Flag, 5, EditorControl::chkMouseClk, "是否模拟鼠标点击关闭按钮:", "", 0, nullptr,
     &TRuleInfo::MouseClk},
    {"OffsetX", RuleFieldKind::Number, 6, EditorControl::edtOffsetX, "鼠标X:", "", 0, nullptr, nullptr,
     &TRuleInfo::OffsetX},
    {"OffsetY", RuleFieldKind::Number, 7, EditorControl::edtOffsetY, "Y:", "", 0, nullptr, nullptr,
     &TRuleInfo::OffsetY},
}};

inline constexpr std::size_t kRuleFieldCount = kRuleFields.size();

// One text per field, in kRuleFields' order: a field as the editor shows it, or as a
// rule line holds it.
using RuleFieldTexts = std::array<std::string, kRuleFieldCount>;

// A flag as a rule line and the upload text write it.
inline std::string_view FlagText(bool on) { return on ? "1" : "0"; }

// The field's value as a rule line holds it.
std::string FieldText(const RuleField& field, const TRuleInfo& rule);

}  // namespace quellox
