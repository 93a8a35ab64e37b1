// The ports the online commands use, all simulated, with the update server at
// http://update.test/.
#pragma once

#include "online/OnlineCommands.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimHttpTransport.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"

namespace quellox {

struct OnlineWorld {
  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimRegistry registry;
  SimFileSystem files;
  SimLocale locale;
  SimHttpTransport http;
  SimMutexes mutexes;
  SimShell shell{mutexes};
  SimDialogs dialogs;
  SimMainView mainView{desktop, loop, 100};
  Platform platform{desktop, registry, files, locale, http, shell, dialogs, loop};
  OnlineSettings settings{.BaseUrl = "http://update.test/",
                          .WeiboHost = "https://weibo.test",
                          .QzoneHost = "https://qzone.test",
                          .ProductShortLink = "http://q.test/p",
                          .AuthorPage = "http://author.test/"};
};

}  // namespace quellox
