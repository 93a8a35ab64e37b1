// The desktop's captioned top-level windows, as the check cycle matches them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/WindowFacts.h"
#include "platform/ports/Desktop.h"

namespace quellox {

struct TWinCap {
  std::string Caption;
  std::string ProcName;
  WindowHandle Handle = 0;
  friend bool operator==(const TWinCap&, const TWinCap&) = default;
};

struct TWinCls {
  std::string ClassName;
  std::string SizeText;
  std::string ProcName;
  WindowHandle Handle = 0;
  friend bool operator==(const TWinCls&, const TWinCls&) = default;
};

enum class ProcessNameCache { On, Off };

class WindowSnapshot {
 public:
  WindowSnapshot(Desktop& desktop, WindowFacts& facts, ProcessNameCache cache = ProcessNameCache::On);

  // Rebuilds both lists in Z order, topmost first, leaving out mainWindow and every
  // window without a caption.
  void SnapshotWindows(WindowHandle mainWindow);
  const std::vector<TWinCap>& CapList() const { return capList_; }
  const std::vector<TWinCls>& ClsList() const { return clsList_; }

 private:
  std::string ProcessName(WindowHandle window);

  Desktop& desktop_;
  WindowFacts& facts_;
  ProcessNameCache cache_;
  std::vector<TWinCap> capList_;
  std::vector<TWinCls> clsList_;
  // A process's image never changes, so its name is read once per window and process
  // rather than opening the process on every tick.
  std::map<std::pair<WindowHandle, ProcessId>, std::string> processNames_;
};

}  // namespace quellox
