// The paths the server answers, in one table that the dispatcher, the library's
// registration and the refusal of unwanted requests all read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quellox::server {

enum class Route {
  CheckNew,          // /checknew.php
  LatestDatabase,    // /PublicData.txt, the version served now
  LatestSignature,   // /PublicData.txt.sig
  Version,           // /PublicData-<date>.txt
  VersionSignature,  // /PublicData-<date>.txt.sig
  Root,              // /
  Author,            // /author
  Health,            // /healthz
};

struct RouteRow {
  Route Which;
  // The path as written, or for the versions a pattern of the library's.
  std::string Pattern;
  bool Exact;
  // Whether a Range may be served: a part of a database resumes a download; a part of
  // anything else is of no use.
  bool InParts;
};

const std::vector<RouteRow>& RouteTable();

// The route path takes, or nullopt for one the server does not answer.
std::optional<Route> RouteOf(const std::string& path);

// The file a request's path names when it is a version ("/PublicData-170101.txt") or
// its signature; empty for any other path.
std::string VersionOfPath(const std::string& path);

}  // namespace quellox::server
