#include "engine/Snapshot.h"

namespace quellox {
namespace {

constexpr int kSnapshotCaptionChars = 254;

}  // namespace

WindowSnapshot::WindowSnapshot(Desktop& desktop, WindowFacts& facts, SnapshotCache cache)
    : desktop_(desktop), facts_(facts), cache_(cache) {}

void WindowSnapshot::SnapshotWindows(WindowHandle mainWindow, const ClassNameSet* sizeClasses) {
  capList_.clear();
  clsList_.clear();
  ++snapshots_;
  for (const WindowHandle window : desktop_.TopLevelWindowsInZOrder()) {
    if (window == mainWindow) continue;
    std::string caption = desktop_.WindowText(window, kSnapshotCaptionChars);
    if (caption.empty()) continue;
    if (cache_ == SnapshotCache::Off) {
      const std::string procName = facts_.GetWindowProcessName(window);
      Append(window, std::move(caption), facts_.GetWindowClass(window), procName, sizeClasses);
      continue;
    }
    Known& known = Know(window);
    known.Seen = snapshots_;
    if (!known.ProcNameRead) {
      known.ProcName = facts_.ProcessNameOf(known.Pid);
      // A process that could not be read this time may be readable on the next one.
      known.ProcNameRead = !known.ProcName.empty();
    }
    Append(window, std::move(caption), known.ClassName, known.ProcName, sizeClasses);
  }
  std::erase_if(known_, [this](const auto& entry) { return entry.second.Seen != snapshots_; });
}

WindowSnapshot::Known& WindowSnapshot::Know(WindowHandle window) {
  const auto [entry, added] = known_.try_emplace(window);
  if (added) {
    entry->second.ClassName = facts_.GetWindowClass(window);
    entry->second.Pid = desktop_.WindowProcessId(window);
  }
  return entry->second;
}

void WindowSnapshot::Append(WindowHandle window, std::string caption, const std::string& className,
                            const std::string& procName, const ClassNameSet* sizeClasses) {
  if (!className.empty()) {
    const bool sizeWanted = sizeClasses == nullptr || sizeClasses->contains(className);
    clsList_.push_back({className, sizeWanted ? facts_.GetWindowSizeText(window) : std::string(), procName, window});
  }
  capList_.push_back({std::move(caption), procName, window});
}

}  // namespace quellox
