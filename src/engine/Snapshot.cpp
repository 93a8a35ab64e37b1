/*
 * Keeps two parallel lists of the desktop's captioned windows, one by caption and one by class,
 * and brings them up to date in one of two ways. A full snapshot rebuilds both from the desktop's
 * own listing, while a refresh rereads just the windows noted from events since the last look and
 * patches the lists in place. Both paths add windows through Append, which takes class and process
 * from a per-window cache unless that cache is off. A snapshot counter ties these together: it
 * stamps cache entries, ages out those not met again, and at zero tells a refresh that there is
 * nothing to patch yet.
 */
#include "engine/Snapshot.h"

#include <algorithm>
#include <utility>

namespace quellox {
namespace {

// Snapshot and refresh must read with the same limit: a refresh compares its text with the stored
// one, and a long caption cut at another length would look renamed.
constexpr int kSnapshotCaptionChars = 254;

template <typename Entry>
void RemoveWindow(std::vector<Entry>& list, WindowHandle window) {
  std::erase_if(list, [window](const Entry& entry) { return entry.Handle == window; });
}

}  // namespace

WindowSnapshot::WindowSnapshot(Desktop& desktop, WindowFacts& facts, SnapshotCache cache)
    : desktop_(desktop), facts_(facts), cache_(cache) {}

void WindowSnapshot::SnapshotWindows(WindowHandle mainWindow, const ClassNameSet* sizeClasses, ProcessNames names) {
  capList_.clear();
  clsList_.clear();
  // This reads every window; events from here on name windows it may have missed.
  evented_.clear();
  // Raised before the loop because Append stamps each cached window with it; the sweep after the
  // loop then drops entries that still carry an older number.
  ++snapshots_;
  for (const WindowHandle window : desktop_.TopLevelWindows()) {
    if (window == mainWindow) continue;
    std::string caption = desktop_.WindowText(window, kSnapshotCaptionChars);
    if (caption.empty()) continue;
    Append(window, std::move(caption), sizeClasses, names, capList_, clsList_);
  }
  namesListed_ = names == ProcessNames::Read;
  // Windows can give a closed window's handle to a new one, which would otherwise inherit the old
  // class and process. A window that merely lost its caption goes too and is read afresh if it
  // returns.
  std::erase_if(known_, [this](const auto& entry) { return entry.second.Seen != snapshots_; });
}

void WindowSnapshot::NoteEventWindow(WindowHandle window) {
  if (window != 0 && std::find(evented_.begin(), evented_.end(), window) == evented_.end()) {
    evented_.push_back(window);
  }
}

bool WindowSnapshot::RefreshEventWindows(WindowHandle mainWindow, const ClassNameSet* sizeClasses, ProcessNames names) {
  // Names can't be patched in for windows no event named, so lists made without them are rebuilt
  // whole, and every entry then counts as changed.
  if (snapshots_ == 0 || (names == ProcessNames::Read && !namesListed_)) {
    SnapshotWindows(mainWindow, sizeClasses, names);
    eventCaps_ = capList_;
    eventClasses_ = clsList_;
    return true;
  }
  eventCaps_.clear();
  eventClasses_.clear();
  // Windows added below may lack a name, so the next refresh that wants names has to take a full
  // snapshot.
  if (names == ProcessNames::OnDemand) namesListed_ = false;
  std::vector<WindowHandle> named;
  named.swap(evented_);
  std::vector<WindowHandle> changed;
  std::vector<TWinCap> newCaps;
  std::vector<TWinCls> newClasses;
  // Newest first: the window that appeared last is the topmost of them.
  for (auto it = named.rbegin(); it != named.rend(); ++it) {
    const WindowHandle window = *it;
    if (window == mainWindow) continue;
    std::string caption = desktop_.WindowText(window, kSnapshotCaptionChars);
    const auto listed = std::find_if(capList_.begin(), capList_.end(),
                                     [window](const TWinCap& entry) { return entry.Handle == window; });
    if (listed != capList_.end() && !caption.empty()) {
      // A size read before the window was first shown lacks the frame that Windows adds
      // then; a shown or resized window of a class that a size rule names is measured again.
      const bool resized = RefreshSize(window, sizeClasses);
      // A window that keeps renaming itself to what it shows already costs this one read.
      if (listed->Caption == caption && !resized) continue;
      listed->Caption = std::move(caption);
      changed.push_back(window);
      continue;
    }
    // Reached by a window not listed yet, for which this removes nothing from the caption list,
    // and by a listed one whose caption is now empty, which leaves both lists.
    RemoveWindow(capList_, window);
    RemoveWindow(clsList_, window);
    if (caption.empty()) continue;
    Append(window, std::move(caption), sizeClasses, names, newCaps, newClasses);
    changed.push_back(window);
  }
  // With events for A and then B, both new, the lists now start B, A, followed by the older
  // entries.
  capList_.insert(capList_.begin(), std::make_move_iterator(newCaps.begin()), std::make_move_iterator(newCaps.end()));
  clsList_.insert(clsList_.begin(), std::make_move_iterator(newClasses.begin()),
                  std::make_move_iterator(newClasses.end()));
  // Windows that only left don't count: the lists may be shorter although this returns false.
  if (changed.empty()) return false;
  const auto isChanged = [&changed](WindowHandle window) {
    return std::find(changed.begin(), changed.end(), window) != changed.end();
  };
  // Walking the whole list, not the changed handles, gives the event lists the same order as the
  // full ones.
  for (const TWinCap& entry : capList_) {
    if (isChanged(entry.Handle)) eventCaps_.push_back(entry);
  }
  for (const TWinCls& entry : clsList_) {
    if (isChanged(entry.Handle)) eventClasses_.push_back(entry);
  }
  return true;
}

bool WindowSnapshot::RefreshSize(WindowHandle window, const ClassNameSet* sizeClasses) {
  const auto entry = std::find_if(clsList_.begin(), clsList_.end(),
                                  [window](const TWinCls& listed) { return listed.Handle == window; });
  if (entry == clsList_.end() || (sizeClasses != nullptr && !sizeClasses->contains(entry->ClassName))) return false;
  std::string size = facts_.GetWindowSizeText(window);
  if (size == entry->SizeText) return false;
  entry->SizeText = std::move(size);
  return true;
}

bool WindowSnapshot::ListsSizeOf(WindowHandle window) const {
  return std::any_of(clsList_.begin(), clsList_.end(),
                     [window](const TWinCls& entry) { return entry.Handle == window && !entry.SizeText.empty(); });
}

void WindowSnapshot::Forget(WindowHandle window) {
  RemoveWindow(capList_, window);
  RemoveWindow(clsList_, window);
  RemoveWindow(eventCaps_, window);
  RemoveWindow(eventClasses_, window);
  known_.erase(window);
}

std::string WindowSnapshot::ProcessName(WindowHandle window) {
  const auto known = known_.find(window);
  // A window outside the cache, as all are when it is off, is read on each call. For a cached one
  // the name is kept there, but entries already listed stay as they are.
  if (known == known_.end()) return facts_.GetWindowProcessName(window);
  ReadProcessName(known->second);
  return known->second.ProcName;
}

ProcessId WindowSnapshot::ProcessIdOf(WindowHandle window) {
  const auto known = known_.find(window);
  return known == known_.end() ? desktop_.WindowProcessId(window) : known->second.Pid;
}

void WindowSnapshot::ReadProcessName(Known& known) {
  if (known.ProcNameRead) return;
  known.ProcName = facts_.ProcessNameOf(known.Pid);
  // A process that could not be read this time may be readable on the next one.
  known.ProcNameRead = !known.ProcName.empty();
}

WindowSnapshot::Known& WindowSnapshot::Know(WindowHandle window) {
  // The reference handed out survives later insertions, since an unordered_map doesn't move its
  // elements when it grows.
  const auto [entry, added] = known_.try_emplace(window);
  if (added) {
    entry->second.ClassName = facts_.GetWindowClass(window);
    entry->second.Pid = desktop_.WindowProcessId(window);
  }
  return entry->second;
}

void WindowSnapshot::Append(WindowHandle window, std::string caption, const ClassNameSet* sizeClasses,
                            ProcessNames names, std::vector<TWinCap>& caps, std::vector<TWinCls>& classes) {
  if (cache_ == SnapshotCache::Off) {
    const std::string procName = facts_.GetWindowProcessName(window);
    Append(window, std::move(caption), facts_.GetWindowClass(window), procName, sizeClasses, caps, classes);
    return;
  }
  Known& known = Know(window);
  known.Seen = snapshots_;
  if (names == ProcessNames::Read) ReadProcessName(known);
  Append(window, std::move(caption), known.ClassName, known.ProcName, sizeClasses, caps, classes);
}

void WindowSnapshot::Append(WindowHandle window, std::string caption, const std::string& className,
                            const std::string& procName, const ClassNameSet* sizeClasses, std::vector<TWinCap>& caps,
                            std::vector<TWinCls>& classes) {
  // A window whose class could not be read can still be matched by caption, so it goes into that
  // list alone.
  if (!className.empty()) {
    const bool sizeWanted = sizeClasses == nullptr || sizeClasses->contains(className);
    classes.push_back({className, sizeWanted ? facts_.GetWindowSizeText(window) : std::string(), procName, window});
  }
  caps.push_back({std::move(caption), procName, window});
}

}  // namespace quellox
