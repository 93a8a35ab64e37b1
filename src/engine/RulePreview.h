// What a rule being edited would do to the desktop as it is now, and whether saving it
// should be asked about first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/RulePolicy.h"
#include "engine/Snapshot.h"
#include "engine/WindowFacts.h"
#include "ports/Desktop.h"
#include "rules/TRuleInfo.h"

namespace quellox {

// More windows than this at once is rarely one advertisement: a caption part that common
// words share, or a class every program uses.
inline constexpr std::size_t kAskAboveWindows = 5;

// Why the user would not want a matched window closed.
enum class Concern {
  None,
  Own,        // one of Quellox's own windows
  Shell,      // the Windows shell: the taskbar, the desktop, folder windows
  Trusted,    // the user said never to block this program
  Protected,  // a program whose captions carry the user's own text
};

struct PreviewWindow {
  WindowHandle Handle = 0;
  std::string Caption;
  std::string Program;  // image file name; empty when it could not be read
  Concern Why = Concern::None;
};

struct RulePreviewResult {
  // Every window the rule matches now, topmost first. The user's own rules act on any
  // window, so protection leaves none of them out.
  std::vector<PreviewWindow> Windows;
  // Quellox's own captions the rule names though no such window is shown now: it would
  // close that box the moment it appears.
  std::vector<std::string> OwnCaptions;

  bool Concerning() const;
  bool TooMany() const { return Windows.size() > kAskAboveWindows; }
  bool Asks() const { return Concerning() || TooMany(); }
};

struct PreviewContext {
  WindowHandle MainWindow = 0;
  WindowHandle EditorWindow = 0;
  ProcessId OwnProcessId = 0;
  std::shared_ptr<const ProgramChoices> Choices;  // none: only the defaults are protected
  // The captions of Quellox's windows and boxes, shown or not.
  std::vector<std::string> OwnCaptions;
};

class RulePreview {
 public:
  RulePreview(Desktop& desktop, WindowFacts& facts);

  // Looks at the whole desktop; a window's class and program are read once while it exists.
  RulePreviewResult Preview(const TRuleInfo& rule, const PreviewContext& context);

 private:
  Concern ConcernOf(WindowHandle window, const std::string& program, const PreviewContext& context) const;

  Desktop& desktop_;
  WindowFacts& facts_;
  WindowSnapshot snapshot_;
};

}  // namespace quellox
