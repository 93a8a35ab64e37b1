#include "online/OnlineSettings.h"

namespace quellox {

OnlineSettings OnlineSettings::FromBuild() {
  return OnlineSettings{
      .BaseUrl = QUELLOX_UPDATE_BASE_URL,
      .WeiboHost = QUELLOX_WEIBO_SHARE_HOST,
      .QzoneHost = QUELLOX_QZONE_SHARE_HOST,
      .ProductShortLink = QUELLOX_PRODUCT_SHORT_LINK,
      .AuthorPage = QUELLOX_AUTHOR_PAGE,
  };
}

}  // namespace quellox
