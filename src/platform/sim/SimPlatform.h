// Every port simulated, wired into one Platform: the ground of the core's tests.
#pragma once

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimHttpTransport.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimVerifier.h"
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
};

}  // namespace quellox
