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

bool Contains(const std::set<std::string>& set, std::string_view lowerName) {
  return set.find(std::string(lowerName)) != set.end();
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

std::set<std::string> ProgramChoices::Protected() const {
  std::set<std::string> names;
  for (const std::string& name : Defaults()) {
    if (!Contains(ProtectedRemoved, name)) names.insert(name);
  }
  names.insert(ProtectedAdded.begin(), ProtectedAdded.end());
  return names;
}

bool ProgramChoices::IsProtected(std::string_view imageName) const {
  const std::string name = LowerAscii(imageName);
  if (Contains(ProtectedAdded, name)) return true;
  return !Contains(ProtectedRemoved, name) && std::find(Defaults().begin(), Defaults().end(), name) != Defaults().end();
}

bool ProgramChoices::IsTrusted(std::string_view imageName) const {
  return !Trusted.empty() && Contains(Trusted, LowerAscii(imageName));
}

bool ProgramChoices::IsOff(const TRuleInfo& rule) const { return !RulesOff.empty() && RulesOff.count(RuleKey(rule)); }

void ProgramChoices::AddProtected(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (!IsProgramName(lower)) return;
  ProtectedRemoved.erase(lower);
  if (std::find(Defaults().begin(), Defaults().end(), lower) == Defaults().end()) ProtectedAdded.insert(lower);
}

void ProgramChoices::RemoveProtected(std::string_view name) {
  const std::string lower = LowerAscii(name);
  ProtectedAdded.erase(lower);
  if (std::find(Defaults().begin(), Defaults().end(), lower) != Defaults().end()) ProtectedRemoved.insert(lower);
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
  {
    ProgramChoices read;
    bool whole = true;
    const std::string stored = settings.ReadString(kProtectedProgramsValue, "");
    for (const std::string_view part : SplitBars(stored)) {
      const std::string name = LowerAscii(part.substr(std::min<std::size_t>(1, part.size())));
      if (part.size() < 2 || (part[0] != '+' && part[0] != '-') || !IsProgramName(name)) {
        whole = false;
        break;
      }
      (part[0] == '+' ? read.ProtectedAdded : read.ProtectedRemoved).insert(name);
    }
    if (whole) {
      choices.ProtectedAdded = std::move(read.ProtectedAdded);
      choices.ProtectedRemoved = std::move(read.ProtectedRemoved);
    }
  }
  {
    std::set<std::string> trusted;
    bool whole = true;
    const std::string stored = settings.ReadString(kTrustedProgramsValue, "");
    for (const std::string_view part : SplitBars(stored)) {
      if (!IsProgramName(part)) {
        whole = false;
        break;
      }
      trusted.insert(LowerAscii(part));
    }
    if (whole) choices.Trusted = std::move(trusted);
  }
  {
    std::set<std::string> off;
    bool whole = true;
    const std::string stored = settings.ReadString(kRulesOffValue, "");
    for (const std::string_view part : SplitBars(stored)) {
      if (!IsRuleKey(part)) {
        whole = false;
        break;
      }
      off.emplace(part);
    }
    if (whole) choices.RulesOff = std::move(off);
  }
  return choices;
}

void SaveProgramChoices(TAbstractInfo& settings, const ProgramChoices& choices) {
  std::vector<std::string> protectedParts;
  for (const std::string& name : choices.ProtectedAdded) protectedParts.push_back("+" + name);
  for (const std::string& name : choices.ProtectedRemoved) protectedParts.push_back("-" + name);
  settings.WriteString(kProtectedProgramsValue, JoinBars(protectedParts));
  settings.WriteString(kTrustedProgramsValue,
                       JoinBars(std::vector<std::string>(choices.Trusted.begin(), choices.Trusted.end())));
  settings.WriteString(kRulesOffValue,
                       JoinBars(std::vector<std::string>(choices.RulesOff.begin(), choices.RulesOff.end())));
}

}  // namespace quellox
