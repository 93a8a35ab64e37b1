/*
 * Strips spaces, but no tabs or other blanks, before the strict parser; text of spaces alone gives
 * nullopt.
 */
#include "system/WholeNumber.h"

namespace quellox {

std::optional<std::int32_t> ParseTypedWholeNumber(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return ParseWholeNumber<std::int32_t>(text);
}

}  // namespace quellox
