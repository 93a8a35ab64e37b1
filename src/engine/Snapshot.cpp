#include "engine/Snapshot.h"

#include <unordered_set>

namespace quellox {
namespace {

constexpr int kSnapshotCaptionChars = 254;

}  // namespace

WindowSnapshot::WindowSnapshot(Desktop& desktop, WindowFacts& facts, ProcessNameCache cache)
    : desktop_(desktop), facts_(facts), cache_(cache) {}

void WindowSnapshot::SnapshotWindows(WindowHandle mainWindow) {
  capList_.clear();
  clsList_.clear();
  const std::vector<WindowHandle> windows = desktop_.TopLevelWindowsInZOrder();
  for (const WindowHandle window : windows) {
    if (window == mainWindow) continue;
    std::string caption = desktop_.WindowText(window, kSnapshotCaptionChars);
    if (caption.empty()) continue;
    std::string procName = ProcessName(window);
    std::string className = facts_.GetWindowClass(window);
    if (!className.empty())
      clsList_.push_back({std::move(className), facts_.GetWindowSizeText(window), procName, window});
    capList_.push_back({std::move(caption), std::move(procName), window});
  }
  if (cache_ == ProcessNameCache::Off) return;
  const std::unordered_set<WindowHandle> present(windows.begin(), windows.end());
  std::erase_if(processNames_, [&](const auto& entry) { return !present.contains(entry.first.first); });
}

std::string WindowSnapshot::ProcessName(WindowHandle window) {
  if (cache_ == ProcessNameCache::Off) return facts_.GetWindowProcessName(window);
  const ProcessId pid = desktop_.WindowProcessId(window);
  const auto key = std::pair{window, pid};
  const auto found = processNames_.find(key);
  if (found != processNames_.end()) return found->second;
  std::string name = facts_.ProcessNameOf(pid);
  // A process that could not be read this time may be readable on the next tick.
  if (!name.empty()) processNames_.emplace(key, name);
  return name;
}

}  // namespace quellox
