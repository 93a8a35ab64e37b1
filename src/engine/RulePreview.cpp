#include "engine/RulePreview.h"

#include <algorithm>

#include "engine/RuleMatcher.h"
#include "system/StringFunctions.h"

namespace quellox {
namespace {

constexpr const char* kShellProgram = "explorer.exe";

}  // namespace

bool RulePreviewResult::Concerning() const {
  return !OwnCaptions.empty() || std::any_of(Windows.begin(), Windows.end(),
                                             [](const PreviewWindow& window) { return window.Why != Concern::None; });
}

RulePreview::RulePreview(Desktop& desktop, WindowFacts& facts)
    : desktop_(desktop), facts_(facts), snapshot_(desktop, facts) {}

Concern RulePreview::ConcernOf(WindowHandle window, const std::string& program, const PreviewContext& context) const {
  if (window == context.MainWindow || window == context.EditorWindow ||
      (context.OwnProcessId != 0 && desktop_.WindowProcessId(window) == context.OwnProcessId)) {
    return Concern::Own;
  }
  if (program.empty()) return Concern::None;
  if (EqualsNoCase(program, kShellProgram)) return Concern::Shell;
  static const ProgramChoices kDefaults;
  const ProgramChoices& choices = context.Choices ? *context.Choices : kDefaults;
  if (choices.IsTrusted(program)) return Concern::Trusted;
  if (choices.IsProtected(program)) return Concern::Protected;
  return Concern::None;
}

RulePreviewResult RulePreview::Preview(const TRuleInfo& rule, const PreviewContext& context) {
  RulePreviewResult result;
  if (rule.Caption.empty()) return result;
  // Sizes only where a class and size rule compares them; a caption rule that names a size
  // reads it for the windows its caption finds.
  const ClassNameSet sizeClasses{rule.Caption == "*" ? rule.ClassName : std::string()};
  // The main window too: the check cycle's look leaves it out, but the user should hear of it.
  snapshot_.SnapshotWindows(0, &sizeClasses, ProcessNames::Read);
  for (const MatchResult& match : ReferenceMatchAll(rule, snapshot_.CapList(), snapshot_.ClsList())) {
    // A window on another virtual desktop is not one the user can see among theirs.
    if (!WindowFitsRule(facts_, rule, match.Handle) || desktop_.IsCloaked(match.Handle)) continue;
    PreviewWindow window;
    window.Handle = match.Handle;
    window.Caption = facts_.GetWindowCaption(match.Handle);
    window.Program = snapshot_.ProcessName(match.Handle);
    window.Why = ConcernOf(match.Handle, window.Program, context);
    result.Windows.push_back(std::move(window));
  }

  // Our boxes come and go; a caption rule that names one would close it as it appears.
  if (rule.Caption != "*") {
    std::vector<TWinCap> own;
    for (const std::string& caption : context.OwnCaptions) own.push_back({caption, {}, own.size() + 1});
    for (const MatchResult& match : ReferenceMatchAll(rule, own, {})) {
      const std::string& caption = own[match.Handle - 1].Caption;
      const bool shown = std::any_of(result.Windows.begin(), result.Windows.end(), [&](const PreviewWindow& window) {
        return window.Why == Concern::Own && window.Caption == caption;
      });
      if (!shown) result.OwnCaptions.push_back(caption);
    }
  }
  return result;
}

}  // namespace quellox
