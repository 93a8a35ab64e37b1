// The locale port on the system's ANSI code page and the user's regional formats.
#pragma once

#include "ports/Locale.h"

namespace quellox {

class Win32Locale final : public Locale {
 public:
  std::string ToAnsi(std::string_view utf8) override;
  std::string FromAnsi(std::string_view ansi) override;
  std::string ShortDate(const LocalTime& time) override;
  std::string LongTime(const LocalTime& time) override;
};

// File names in the order Windows keeps them (CompareStringOrdinal, case ignored by the
// system's own table); handed to UseFileNameOrder at start.
int Win32FileNameOrder(std::string_view a, std::string_view b);

}  // namespace quellox
