// What the user decided about programs and rules, as the check cycle applies it: programs
// whose main windows a public caption rule leaves alone, programs no public rule touches,
// and rules switched off.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/Types.h"
#include "rules/TRuleInfo.h"
#include "system/FileNameCase.h"

namespace quellox {

class TAbstractInfo;

// The programs whose captions carry the user's own text, lower case.
std::vector<std::string> DefaultProtectedPrograms();

// Which windows a rule may act on.
enum class RuleReach {
  AnyWindow,                   // the user's own rules
  NotTrusted,                  // a public rule that names a class and size, or a process
  NotTrustedNorProtectedMain,  // a public rule that names only a part of a caption
};
RuleReach ReachOf(const TRuleInfo& rule);

// Why a rule left a window alone.
enum class LeftAlone {
  No,
  Trusted,              // the user said never to block this program
  ProtectedMainWindow,  // a protected program's main window, and the rule names only a caption part
};

// A main window: unowned and no tool window (it has a taskbar button), whatever its
// border; or owned, resizable and asking for a taskbar button. Tool windows and other
// owned windows are not.
bool IsMainWindowShape(const WindowShape& shape);

// An image file name as the user may give it: no folder, no character Windows keeps out of
// a file name (so "|" can separate names in a stored value).
bool IsProgramName(std::string_view name);

// Program names as the user gave them (ASCII letters in lower case), found in any case.
using ProgramNames = std::set<std::string, FileNameLess>;

struct ProgramChoices {
  ProgramNames ProtectedAdded;
  ProgramNames ProtectedRemoved;  // from the default list
  ProgramNames Trusted;
  std::set<std::string> RulesOff;  // RuleKey
  // Entries of the stored values that did not read back whole, written back as they were
  // read: a damaged entry costs itself, never the entries beside it, and what a newer copy
  // or a hand in the registry put there is not ours to drop.
  std::vector<std::string> UnreadProtected;
  std::vector<std::string> UnreadTrusted;
  std::vector<std::string> UnreadRulesOff;

  ProgramNames Protected() const;
  bool IsProtected(std::string_view imageName) const;
  bool IsTrusted(std::string_view imageName) const;
  bool IsOff(const TRuleInfo& rule) const;
  // Why the rule leaves a window of this program alone; isMainWindow is asked only when
  // the answer depends on it.
  template <typename IsMain>
  LeftAlone Check(RuleReach reach, std::string_view imageName, IsMain&& isMainWindow) const {
    if (reach == RuleReach::AnyWindow || imageName.empty()) return LeftAlone::No;
    if (IsTrusted(imageName)) return LeftAlone::Trusted;
    if (reach == RuleReach::NotTrustedNorProtectedMain && IsProtected(imageName) && isMainWindow()) {
      return LeftAlone::ProtectedMainWindow;
    }
    return LeftAlone::No;
  }
  void AddProtected(std::string_view name);
  void RemoveProtected(std::string_view name);
  void AddTrusted(std::string_view name);
  void RemoveTrusted(std::string_view name);
  void SetRuleOff(const TRuleInfo& rule, bool off);

  friend bool operator==(const ProgramChoices&, const ProgramChoices&) = default;
};

// Registry values under the settings key. An entry that does not read back whole (a name no
// file can have, a key of the wrong form) is kept aside and written back unchanged; a value
// of another type reads as absent.
inline constexpr const char* kProtectedProgramsValue = "ProtectedPrograms";  // "+a.exe|-notepad.exe"
inline constexpr const char* kTrustedProgramsValue = "TrustedPrograms";      // "a.exe|b.exe"
inline constexpr const char* kRulesOffValue = "RulesOff";                    // "<key>|<key>"

ProgramChoices LoadProgramChoices(TAbstractInfo& settings);
// False when a value does not read back as written (the registry refused the write).
bool SaveProgramChoices(TAbstractInfo& settings, const ProgramChoices& choices);

}  // namespace quellox
