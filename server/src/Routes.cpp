/*
 * Maps a request path to a Route. Fixed paths are compared with the table's exact rows, while
 * version paths go through VersionOfPath, which leaves judging the name to VersionDateOf. The
 * patterns in the two version rows are therefore not evaluated here.
 */
#include "Routes.h"

#include <cstring>

#include "Publish.h"
#include "ServedFiles.h"
#include "online/DatabaseSignature.h"

namespace quellox::server {

const std::vector<RouteRow>& RouteTable() {
  static const std::vector<RouteRow> table = {
      {Route::CheckNew, "/checknew.php", true, false},
      {Route::LatestDatabase, std::string("/") + kPublicDataFile, true, true},
      {Route::LatestSignature, std::string("/") + kPublicDataFile + kSignatureSuffix, true, false},
      {Route::Root, "/", true, false},
      {Route::Author, "/author", true, false},
      {Route::Health, "/healthz", true, false},
      {Route::Version, R"(/PublicData-\d{1,10}\.txt)", false, true},
      {Route::VersionSignature, R"(/PublicData-\d{1,10}\.txt\.sig)", false, false},
  };
  return table;
}

std::string VersionOfPath(const std::string& path) {
  if (!path.starts_with("/")) {
    return std::string();
  }
  const std::string name = path.substr(1);
  // The suffix is removed only for the check: "/PublicData-170101.txt.sig" is tested as
  // "PublicData-170101.txt", but the name returned keeps ".sig".
  const std::string database =
      name.ends_with(kSignatureSuffix) ? name.substr(0, name.size() - std::strlen(kSignatureSuffix)) : name;
  return VersionDateOf(database) ? name : std::string();
}

std::optional<Route> RouteOf(const std::string& path) {
  for (const RouteRow& row : RouteTable()) {
    if (row.Exact && row.Pattern == path) {
      return row.Which;
    }
  }
  if (VersionOfPath(path).empty()) {
    return std::nullopt;
  }
  // The path is known to be a version by now, so its ending alone tells the signature from the
  // database.
  return path.ends_with(kSignatureSuffix) ? Route::VersionSignature : Route::Version;
}

}  // namespace quellox::server
