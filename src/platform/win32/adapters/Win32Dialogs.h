// The dialogs port on MessageBoxW.
#pragma once

#include "ports/Dialogs.h"
#include "ports/Types.h"

namespace quellox {

// The MB_ style of a box: always brought to the front, and kept above other windows when
// its owner is not a window the user sees.
unsigned MessageBoxStyle(unsigned type, bool ownerShown);

class Win32Dialogs final : public Dialogs {
 public:
  // The app names the windows that own the boxes once they exist.
  void SetOwners(WindowHandle main, WindowHandle editor);

  void Message(DialogOwner owner, const std::string& text) override;
  bool Confirm(DialogOwner owner, const std::string& caption, const std::string& text) override;
  void Error(const std::string& text) override;

 private:
  WindowHandle OwnerWindow(DialogOwner owner) const;

  WindowHandle main_ = 0;
  WindowHandle editor_ = 0;
};

}  // namespace quellox
