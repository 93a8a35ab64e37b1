// Putting a new public rule database in place.
#pragma once

#include <optional>
#include <string>

namespace quellox::server {

// Checks candidate as the program checks a downloaded database (a whole body under the
// reply limit, a rule file whose first line is its date) and that its date is newer than
// the served one's, then replaces dataDir's PublicData.txt by it in one rename. The
// reason for a refusal, or nullopt when it was published.
std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate);

}  // namespace quellox::server
