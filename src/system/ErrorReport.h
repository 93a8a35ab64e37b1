// Where an error that escaped a handler ends: a line in the diagnostic log, always, and an
// error box unless one is open already. An error that repeats on a timer while its box is
// up must not stack box on box.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "ports/Dialogs.h"

namespace quellox {

class ErrorReport {
 public:
  explicit ErrorReport(Dialogs& dialogs) : dialogs_(dialogs) {}

  // where: the handler, for the log.
  void Escaped(std::string_view where, const std::string& what) noexcept;

  // Runs a handler; what it throws is reported and goes no further.
  template <typename Body>
  void Guard(std::string_view where, Body&& body) noexcept {
    try {
      body();
    } catch (const std::exception& e) {
      Escaped(where, e.what());
    } catch (...) {
      Escaped(where, "未知错误");
    }
  }

 private:
  Dialogs& dialogs_;
  bool boxOpen_ = false;
};

}  // namespace quellox
