// Restarting the program: a new copy takes over only once it is up, and a copy that runs
// with too few rights says so.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ports/Platform.h"

namespace quellox {

// How long the old copy waits for the new one before it gives up and stays.
inline constexpr int kNewCopyWaitMs = 10000;

enum class NewCopyOutcome {
  Up,          // the new copy holds the single-instance mutex or shows its main window
  Refused,     // another process holds the mutex: a new copy would hand over to it and end
  NotStarted,  // the system started nothing
  NotUp,       // started, but nothing of it appeared within the wait
  Ending,      // this copy began to end meanwhile; what became of the new one is not known
};

// Releases our single-instance mutex, starts the program anew and waits up to
// kNewCopyWaitMs, handling messages (cycles go on blocking meanwhile), until the new copy
// takes the mutex or a main window of mainWindowClass appears that was not there before.
// Whenever the new copy is not up, the mutex is ours again, so that this copy stays the
// one a second start finds. ending: this copy began to end.
NewCopyOutcome StartNewCopy(Platform& platform, const std::string& mainWindowClass,
                            const std::function<bool()>& ending);

// The notice for a copy that runs below Medium integrity, where it can close no other
// program's window and write none of its files; none at Medium or above, or when the
// level cannot be read.
std::optional<std::string> LowRightsNotice(IntegrityLevel level);

}  // namespace quellox
