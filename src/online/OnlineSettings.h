// The addresses the online commands talk to; settings of the build.
#pragma once

#include <string>
#include <vector>

#include "ports/Registry.h"
#include "system/TRegSoftInfo.h"

namespace quellox {

// Where a maintainer or a test points the program at another update server without
// rebuilding it: a REG_SZ under the program's settings key in HKEY_CURRENT_USER.
inline constexpr const char* kUpdateServerKey = kSettingsKey;
inline constexpr const char* kUpdateServerValue = "UpdateServer";
// Public keys an administrator trusts besides the build's, a REG_SZ beside it: key texts
// separated by white space, "," or ";".
inline constexpr const char* kTrustedKeysValue = "TrustedKeys";

struct OnlineSettings {
  std::string BaseUrl;           // update server, with a trailing slash
  std::string WeiboHost;         // scheme and host of the Weibo share service
  std::string QzoneHost;         // scheme and host of the QZone share service
  std::string ProductShortLink;  // product page link put into the share texts
  std::string AuthorPage;
  // The keys whose signature a new public rule database needs (one will do); none: the
  // database is taken unsigned. A text that is no key stays here and matches nothing.
  std::vector<std::string> TrustedKeys;

  static OnlineSettings FromBuild();
  // The build's settings, with the update server taken from the registry value above
  // when it holds an http or https URL, and the trusted keys of the registry added.
  static OnlineSettings Load(Registry& registry);
};

}  // namespace quellox
