#include "engine/RulePolicy.h"

#include <algorithm>

#include "rules/RuleKey.h"
#include "system/StringFunctions.h"
#include "system/TAbstractInfo.h"

namespace quellox {
namespace {

// Each of these shows the user's own text in its main window's caption: a file's, a folder's
// or a page's name. A public rule written for an advertisement's caption would close the
// user's document or every tab of a browser with it.
const std::vector<std::string>& Defaults() {
  static const std::vector<std::string> kDefaults{
      // The Windows shell: folder windows are captioned with the folder's name.
      "explorer.exe",
      // Browsers: the caption is the title of the page the user reads, chosen by any site.
      "iexplore.exe", "msedge.exe", "chrome.exe", "firefox.exe", "opera.exe", "brave.exe", "vivaldi.exe", "360se.exe",
      "360chrome.exe", "qqbrowser.exe", "sogouexplorer.exe", "2345explorer.exe", "liebao.exe", "maxthon.exe",
      // Office suites: the caption is the document's file name (WPS Office's three, LibreOffice's
      // soffice.bin, Microsoft Office's), and Outlook's is a mail's subject.
      "winword.exe", "excel.exe", "powerpnt.exe", "onenote.exe", "outlook.exe", "wps.exe", "et.exe", "wpp.exe",
      "soffice.bin",
      // Text editors: the caption is the file's name.
      "notepad.exe", "wordpad.exe", "write.exe", "notepad++.exe", "code.exe", "sublime_text.exe"};
  return kDefaults;
}

std::vector<std::string_view> SplitBars(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

std::string JoinBars(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += '|';
    text += part;
  }
  return text;
}

bool Contains(const ProgramNames& names, std::string_view name) { return names.find(name) != names.end(); }

bool IsDefault(std::string_view name) {
  return std::any_of(Defaults().begin(), Defaults().end(),
                     [name](const std::string& entry) { return SameFileName(entry, name); });
}

}  // namespace

std::vector<std::string> DefaultProtectedPrograms() { return Defaults(); }

RuleReach ReachOf(const TRuleInfo& rule) {
  if (!rule.IsPublic) return RuleReach::AnyWindow;
  const bool namesProcess = rule.ForceTerminate && !rule.ProcName.empty();
  const bool namesWindowKind = rule.Caption == "*" || !rule.ClassName.empty() || !rule.SizeText.empty();
  return namesProcess || namesWindowKind ? RuleReach::NotTrusted : RuleReach::NotTrustedNorProtectedMain;
}

bool IsMainWindowShape(const WindowShape& shape) {
  // The taskbar shows a button for an unowned window that is no tool window: that is a
  // program's own window whatever its border, as a browser in full screen drops its sizing
  // border and caption. An owned window that asks for a button counts when it can be sized.
  if (!shape.Owned && !shape.ToolWindow) return true;
  return shape.Resizable && shape.AppWindow;
}

bool IsProgramName(std::string_view name) {
  if (name.empty() || name.size() > 260) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return name != "." && name != "..";
}

ProgramNames ProgramChoices::Protected() const {
  ProgramNames names;
  for (const std::string& name : Defaults()) {
    if (!Contains(ProtectedRemoved, name)) names.insert(name);
  }
  names.insert(ProtectedAdded.begin(), ProtectedAdded.end());
  return names;
}

bool ProgramChoices::IsProtected(std::string_view imageName) const {
  if (Contains(ProtectedAdded, imageName)) return true;
  return !Contains(ProtectedRemoved, imageName) && IsDefault(imageName);
}

bool ProgramChoices::IsTrusted(std::string_view imageName) const {
  return !Trusted.empty() && Contains(Trusted, imageName);
}

bool ProgramChoices::IsOff(const TRuleInfo& rule) const { return !RulesOff.empty() && RulesOff.count(RuleKey(rule)); }

void ProgramChoices::AddProtected(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (!IsProgramName(lower)) return;
  ProtectedRemoved.erase(lower);
  if (!IsDefault(lower)) ProtectedAdded.insert(lower);
}

void ProgramChoices::RemoveProtected(std::string_view name) {
  const std::string lower = LowerAscii(name);
  ProtectedAdded.erase(lower);
  if (IsDefault(lower)) ProtectedRemoved.insert(lower);
}

void ProgramChoices::AddTrusted(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (IsProgramName(lower)) Trusted.insert(lower);
}

void ProgramChoices::RemoveTrusted(std::string_view name) { Trusted.erase(LowerAscii(name)); }

void ProgramChoices::SetRuleOff(const TRuleInfo& rule, bool off) {
  if (off) {
    RulesOff.insert(RuleKey(rule));
  } else {
    RulesOff.erase(RuleKey(rule));
  }
}

ProgramChoices LoadProgramChoices(TAbstractInfo& settings) {
  ProgramChoices choices;
  // Each entry on its own: an empty one (a doubled or trailing bar) holds nothing to keep.
  const auto read = [&settings](const char* value, std::vector<std::string>& unread, auto&& take) {
    const std::string stored = settings.ReadString(value, "");
    for (const std::string_view part : SplitBars(stored)) {
      if (!take(part) && !part.empty()) unread.emplace_back(part);
    }
  };
  read(kProtectedProgramsValue, choices.UnreadProtected, [&choices](std::string_view part) {
    const std::string name = LowerAscii(part.substr(std::min<std::size_t>(1, part.size())));
    if (part.size() < 2 || (part[0] != '+' && part[0] != '-') || !IsProgramName(name)) return false;
    (part[0] == '+' ? choices.ProtectedAdded : choices.ProtectedRemoved).insert(name);
    return true;
  });
  read(kTrustedProgramsValue, choices.UnreadTrusted, [&choices](std::string_view part) {
    if (!IsProgramName(part)) return false;
    choices.Trusted.insert(LowerAscii(part));
    return true;
  });
  read(kRulesOffValue, choices.UnreadRulesOff, [&choices](std::string_view part) {
    if (!IsRuleKey(part)) return false;
    choices.RulesOff.emplace(part);
    return true;
  });
  return choices;
}

bool SaveProgramChoices(TAbstractInfo& settings, const ProgramChoices& choices) {
  bool saved = true;
  const auto write = [&settings, &saved](const char* value, std::vector<std::string> parts,
                                         const std::vector<std::string>& unread) {
    parts.insert(parts.end(), unread.begin(), unread.end());
    const std::string text = JoinBars(parts);
    settings.WriteString(value, text);
    // The store drops a refused write without a word; what reads back tells.
    if (settings.ReadString(value, text + "|") != text) saved = false;
  };
  std::vector<std::string> protectedParts;
  for (const std::string& name : choices.ProtectedAdded) protectedParts.push_back("+" + name);
  for (const std::string& name : choices.ProtectedRemoved) protectedParts.push_back("-" + name);
  write(kProtectedProgramsValue, std::move(protectedParts), choices.UnreadProtected);
  write(kTrustedProgramsValue, std::vector<std::string>(choices.Trusted.begin(), choices.Trusted.end()),
        choices.UnreadTrusted);
  write(kRulesOffValue, std::vector<std::string>(choices.RulesOff.begin(), choices.RulesOff.end()),
        choices.UnreadRulesOff);
  return saved;
}

}  // namespace quellox
