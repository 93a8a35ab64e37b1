#include "online/OnlineSettings.h"

#include "online/DatabaseSignature.h"
#include "system/RegValueForms.h"

namespace quellox {

OnlineSettings OnlineSettings::FromBuild() {
  return OnlineSettings{
      .BaseUrl = QUELLOX_UPDATE_BASE_URL,
      .WeiboHost = QUELLOX_WEIBO_SHARE_HOST,
      .QzoneHost = QUELLOX_QZONE_SHARE_HOST,
      .ProductShortLink = QUELLOX_PRODUCT_SHORT_LINK,
      .AuthorPage = QUELLOX_AUTHOR_PAGE,
      .TrustedKeys = SplitKeyList(QUELLOX_TRUSTED_KEYS),
  };
}

OnlineSettings OnlineSettings::Load(Registry& registry) {
  OnlineSettings settings = FromBuild();
  if (const auto keys = registry.ReadValue(RegRoot::CurrentUser, kUpdateServerKey, kTrustedKeysValue)) {
    // A value that is there but no text still says that the administrator wants signed
    // databases: it counts as a key that matches nothing rather than as no key.
    const auto text = TextOf(*keys);
    const auto added = text ? SplitKeyList(*text) : std::vector<std::string>{""};
    settings.TrustedKeys.insert(settings.TrustedKeys.end(), added.begin(), added.end());
  }
  const auto stored = registry.ReadValue(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue);
  const auto url = stored ? TextOf(*stored) : std::nullopt;
  // Anything else would end up in the browser or in requests as it is: keep the default.
  if (!url || !(url->starts_with("http://") || url->starts_with("https://")) ||
      url->find_first_of(" \t\r\n") != std::string::npos) {
    return settings;
  }
  settings.BaseUrl = *url;
  if (settings.BaseUrl.back() != '/') settings.BaseUrl += '/';
  return settings;
}

}  // namespace quellox
