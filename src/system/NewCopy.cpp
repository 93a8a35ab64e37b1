#include "system/NewCopy.h"

#include <algorithm>
#include <set>

namespace quellox {
namespace {

// Each look costs one walk of the top-level windows; the new copy needs far longer to come up.
constexpr int kLookEveryMs = 100;

std::set<WindowHandle> MainWindows(Desktop& desktop, const std::string& mainWindowClass) {
  std::set<WindowHandle> windows;
  for (const WindowHandle window : desktop.TopLevelWindows()) {
    if (desktop.ClassName(window, 256) == mainWindowClass) windows.insert(window);
  }
  return windows;
}

bool NewMainWindow(Desktop& desktop, const std::string& mainWindowClass, const std::set<WindowHandle>& before) {
  const std::set<WindowHandle> now = MainWindows(desktop, mainWindowClass);
  return std::any_of(now.begin(), now.end(), [&before](WindowHandle window) { return !before.contains(window); });
}

}  // namespace

NewCopyOutcome StartNewCopy(Platform& platform, const std::string& mainWindowClass,
                            const std::function<bool()>& ending) {
  Shell& shell = platform.shell;
  EventLoop& loop = platform.loop;
  const auto stay = [&shell](NewCopyOutcome outcome) {
    shell.CreateInstanceMutex(kInstanceMutexName);
    return outcome;
  };
  const std::set<WindowHandle> before = MainWindows(platform.desktop, mainWindowClass);
  shell.ReleaseInstanceMutex();
  // Held by a copy with other rights on this logon: the new copy would find it and end.
  if (shell.InstanceMutexExists(kInstanceMutexName)) return stay(NewCopyOutcome::Refused);
  if (!shell.RestartSelf(shell.ExecutablePath())) return stay(NewCopyOutcome::NotStarted);

  const std::int64_t deadline = loop.TickMs() + kNewCopyWaitMs;
  for (;;) {
    if (shell.InstanceMutexExists(kInstanceMutexName) || NewMainWindow(platform.desktop, mainWindowClass, before)) {
      return NewCopyOutcome::Up;
    }
    if ((ending && ending()) || loop.Quitting()) return NewCopyOutcome::Ending;
    const std::int64_t left = deadline - loop.TickMs();
    if (left <= 0) {
      // Taken at the last moment: the new copy is up after all.
      if (!shell.CreateInstanceMutex(kInstanceMutexName)) {
        shell.ReleaseInstanceMutex();
        return NewCopyOutcome::Up;
      }
      return NewCopyOutcome::NotUp;
    }
    loop.WaitForMessage(static_cast<int>(std::min<std::int64_t>(left, kLookEveryMs)));
    loop.PumpPending();
  }
}

std::optional<std::string> LowRightsNotice(IntegrityLevel level) {
  if (level != IntegrityLevel::Low && level != IntegrityLevel::Untrusted) return std::nullopt;
  return "Quellox 以低权限运行，无法关闭其他程序的窗口，也无法保存拦截记录和规则。请直接启动 Quellox.exe。";
}

}  // namespace quellox
