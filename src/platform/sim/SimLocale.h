// A Chinese Windows locale: ANSI code page 936 and the yyyy/M/d, H:mm:ss formats.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ports/Locale.h"

namespace quellox {

class SimLocale : public Locale {
 public:
  SimLocale();
  ~SimLocale() override;

  std::string ToAnsi(std::string_view utf8) override;
  std::string FromAnsi(std::string_view ansi) override;
  std::string ShortDate(const LocalTime& time) override;
  std::string LongTime(const LocalTime& time) override;

 private:
  struct Converters;
  std::unique_ptr<Converters> converters_;
};

}  // namespace quellox
