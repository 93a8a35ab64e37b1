// The ports the online commands use, all simulated, with the update server at
// http://update.test/.
#pragma once

#include "online/OnlineCommands.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimPlatform.h"

namespace quellox {

struct OnlineWorld : SimPlatform {
  SimMainView mainView{desktop, loop, 100};
  OnlineSettings settings{.BaseUrl = "http://update.test/",
                          .WeiboHost = "https://weibo.test",
                          .QzoneHost = "https://qzone.test",
                          .ProductShortLink = "http://q.test/p",
                          .AuthorPage = "http://author.test/"};
};

}  // namespace quellox
