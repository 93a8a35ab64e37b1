// A Windows locale with the yyyy/M/d, H:mm:ss formats: by default a Chinese one (ANSI
// code page 936); 1252 plays a Western Windows, 65001 one with the UTF-8 option on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ports/Locale.h"

namespace quellox {

class SimLocale : public Locale {
 public:
  explicit SimLocale(int codePage = 936);
  ~SimLocale() override;

  std::string ToAnsi(std::string_view utf8) override;
  std::string FromAnsi(std::string_view ansi) override;
  std::string ShortDate(const LocalTime& time) override;
  std::string LongTime(const LocalTime& time) override;

 private:
  struct Converters;
  int codePage_;
  std::unique_ptr<Converters> converters_;
};

}  // namespace quellox
