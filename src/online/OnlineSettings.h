// The addresses the online commands talk to; settings of the build.
#pragma once

#include <string>

namespace quellox {

struct OnlineSettings {
  std::string BaseUrl;           // update server, with a trailing slash
  std::string WeiboHost;         // scheme and host of the Weibo share service
  std::string QzoneHost;         // scheme and host of the QZone share service
  std::string ProductShortLink;  // product page link put into the share texts
  std::string AuthorPage;

  static OnlineSettings FromBuild();
};

}  // namespace quellox
