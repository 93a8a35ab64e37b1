// Modal message boxes.
#pragma once

#include <string>

namespace quellox {

// The title of the plain and the error boxes.
inline constexpr const char* kDialogTitle = "Quellox";

enum class DialogOwner { None, Main, Editor };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A plain message box with one OK button.
  virtual void Message(DialogOwner owner, const std::string& text) = 0;
  // Yes/No with the question icon; true for Yes.
  virtual bool Confirm(DialogOwner owner, const std::string& caption, const std::string& text) = 0;
  // The standard error box for an error that ended a handler.
  virtual void Error(const std::string& text) = 0;
};

}  // namespace quellox
