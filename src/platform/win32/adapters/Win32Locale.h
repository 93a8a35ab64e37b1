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

}  // namespace quellox
