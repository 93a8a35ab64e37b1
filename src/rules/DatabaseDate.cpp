/*
 * Reads the number heading a rule database and uses it to decide whether the shipped copy replaces
 * the local one.
 */
#include "rules/DatabaseDate.h"

namespace quellox {

std::optional<std::int32_t> DatabaseDateOf(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) {
    text.remove_prefix(kBom.size());
  }
  const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
  if (header.empty() || header.size() > 10) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char ch : header) {
    if (ch < '0' || ch > '9') {
      return std::nullopt;
    }
    value = value * 10 + (ch - '0');
  }
  // Ten digits stay well inside 64 bits, so the range test can wait until here: 9999999999 is
  // summed in full, then refused.
  if (value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

void SeedPublicDatabase(FileSystem& files, const std::string& shippedPath, const std::string& localPath) {
  const std::optional<std::string> shipped = files.ReadAll(shippedPath);
  if (!shipped) return;
  if (const std::optional<std::string> local = files.ReadAll(localPath)) {
    const std::optional<std::int32_t> localDate = DatabaseDateOf(*local);
    // An undated shipped copy counts as 0, so it cannot displace a dated local one.
    if (localDate && DatabaseDateOf(*shipped).value_or(0) <= *localDate) return;
  }
  files.Replace(localPath, *shipped);
}

}  // namespace quellox
