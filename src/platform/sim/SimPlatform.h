// Every port simulated, wired into one Platform: the ground of the core's tests.
#pragma once

#include <vector>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimHttpTransport.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimVerifier.h"
#include "ports/MainView.h"
#include "ports/Platform.h"

namespace quellox {

struct SimPlatform {
  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimRegistry registry;
  SimFileSystem files;
  SimLocale locale;
  SimHttpTransport http{loop};
  SimMutexes mutexes;
  SimShell shell{mutexes};
  SimDialogs dialogs;
  SimVerifier verifier;
  Platform platform{desktop, registry, files, locale, http, shell, dialogs, loop, verifier};
  // The processes of the copies a restart started.
  std::vector<ProcessId> newCopies;

  SimPlatform() {
    files.SetClock(&loop);
    // A restarted copy takes the single-instance mutex, then makes its main window (hidden,
    // in the tray).
    shell.BringUpNewCopy = [this](int afterMs) {
      loop.PostAfter(afterMs, [this] {
        const ProcessId pid = kFirstNewCopyPid + static_cast<ProcessId>(newCopies.size());
        newCopies.push_back(pid);
        mutexes.Names.insert(kInstanceMutexName);
        desktop.AddWindow({.Caption = "Quellox v3.0", .ClassName = kMainWindowClass, .Visible = false, .Process = pid});
      });
    };
  }
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  static constexpr ProcessId kFirstNewCopyPid = 9000;
};

}  // namespace quellox
