// The desktop's captioned top-level windows, as the check cycle matches them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/WindowFacts.h"
#include "ports/Desktop.h"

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

// On: a window's class and process are read once while it exists. Off: every fact of
// every window is read on every snapshot (the plain form, for comparison).
enum class SnapshotCache { On, Off };

using ClassNameSet = std::unordered_set<std::string>;

// Read: every entry carries its process's name. OnDemand: no rule matches by process, so
// the entries carry it only where it was read already; ProcessName reads it when asked.
// Reading it opens the process, the dearest fact of a new window.
enum class ProcessNames { Read, OnDemand };

class WindowSnapshot {
 public:
  WindowSnapshot(Desktop& desktop, WindowFacts& facts, SnapshotCache cache = SnapshotCache::On);

  // Rebuilds both lists in Z order, topmost first, leaving out mainWindow and every
  // window without a caption. Only a rule that matches by class and size looks at
  // SizeText, so it is read only for windows whose class is in sizeClasses (for every
  // window when sizeClasses is null) and left empty for the others.
  void SnapshotWindows(WindowHandle mainWindow, const ClassNameSet* sizeClasses = nullptr,
                       ProcessNames names = ProcessNames::Read);

  // A window event named this window: the next RefreshEventWindows reads it again.
  void NoteEventWindow(WindowHandle window);
  // The cheap look after window events: the lists of the last snapshot, with only the
  // windows that events named since read again. A new one goes on top (where a window
  // appears), a renamed one keeps its place with its new caption, one without a caption
  // now leaves. The other windows stay as the last SnapshotWindows read them, up to one
  // check tick old; the next SnapshotWindows reads everything again. Listing the desktop
  // costs a call to the system per window, and so does reading a caption. Before any
  // SnapshotWindows it takes one, and so it does when process names are wanted now and
  // the lists were made without them. Returns whether a window is new or has a new caption
  // (EventCapList); a window renamed to the caption it had already changes nothing.
  bool RefreshEventWindows(WindowHandle mainWindow, const ClassNameSet* sizeClasses = nullptr,
                           ProcessNames names = ProcessNames::Read);
  // Whether the lists carry the window's size: its class is one a size rule names.
  bool ListsSizeOf(WindowHandle window) const;
  // A window the cycle got rid of: a refresh no longer offers it.
  void Forget(WindowHandle window);
  // The name of the window's process: as a snapshot read it, else read now (and kept).
  std::string ProcessName(WindowHandle window);
  // The window's process, as a snapshot read it, else asked now.
  ProcessId ProcessIdOf(WindowHandle window);
  const std::vector<TWinCap>& CapList() const { return capList_; }
  const std::vector<TWinCls>& ClsList() const { return clsList_; }
  // After RefreshEventWindows: the entries of the windows it found new or renamed, in the
  // order of the whole lists; every entry after a SnapshotWindows that a refresh fell back to.
  const std::vector<TWinCap>& EventCapList() const { return eventCaps_; }
  const std::vector<TWinCls>& EventClsList() const { return eventClasses_; }

 private:
  // What never changes while a window exists: its class and its process.
  struct Known {
    std::string ClassName;
    ProcessId Pid = 0;
    std::string ProcName;
    bool ProcNameRead = false;
    std::uint64_t Seen = 0;
  };

  Known& Know(WindowHandle window);
  // Reads the size of a listed window of a size class again; true when it changed.
  bool RefreshSize(WindowHandle window, const ClassNameSet* sizeClasses);
  void ReadProcessName(Known& known);
  // The window's entries, appended to the two lists given; its class and process read
  // once while it exists, unless the cache is off.
  void Append(WindowHandle window, std::string caption, const ClassNameSet* sizeClasses, ProcessNames names,
              std::vector<TWinCap>& caps, std::vector<TWinCls>& classes);
  void Append(WindowHandle window, std::string caption, const std::string& className, const std::string& procName,
              const ClassNameSet* sizeClasses, std::vector<TWinCap>& caps, std::vector<TWinCls>& classes);

  Desktop& desktop_;
  WindowFacts& facts_;
  SnapshotCache cache_;
  std::vector<TWinCap> capList_;
  std::vector<TWinCls> clsList_;
  // Per window while it is on the desktop; a window missing from a snapshot is forgotten.
  std::unordered_map<WindowHandle, Known> known_;
  std::uint64_t snapshots_ = 0;
  // The lists were made with every process name the system would give.
  bool namesListed_ = true;
  // Named by window events since the last look at them, oldest first, each once.
  std::vector<WindowHandle> evented_;
  std::vector<TWinCap> eventCaps_;
  std::vector<TWinCls> eventClasses_;
};

}  // namespace quellox
