// The user's code page and regional formats.
#pragma once

#include <string>
#include <string_view>

#include "ports/Types.h"

namespace quellox {

class Locale {
 public:
  virtual ~Locale() = default;

  // UTF-8 to the system's ANSI code page; unrepresentable characters become "?".
  virtual std::string ToAnsi(std::string_view utf8) = 0;
  // ANSI code page bytes to UTF-8.
  virtual std::string FromAnsi(std::string_view ansi) = 0;
  // The user's short date format (for example 2016/7/6).
  virtual std::string ShortDate(const LocalTime& time) = 0;
  // The user's long time format (for example 9:05:05).
  virtual std::string LongTime(const LocalTime& time) = 0;
};

}  // namespace quellox
