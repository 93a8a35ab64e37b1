#include "system/ErrorReport.h"

#include "system/DiagnosticLog.h"
#include "system/ScopeExit.h"

namespace quellox {

void ErrorReport::Escaped(std::string_view where, const std::string& what) noexcept {
  try {
    LogDiagnostic(where, what);
    if (boxOpen_) return;
    boxOpen_ = true;
    const ScopeExit closed([this] { boxOpen_ = false; });
    dialogs_.Error(what);
  } catch (...) {
    // Nowhere left to show it; the program goes on.
  }
}

}  // namespace quellox
