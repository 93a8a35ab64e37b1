// Message boxes that record what they showed and answer as the test scripts.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ports/Dialogs.h"

namespace quellox {

enum class SimDialogKind { Message, Confirm, Error };

struct SimDialog {
  SimDialogKind Kind = SimDialogKind::Message;
  DialogOwner Owner = DialogOwner::None;
  std::string Caption;
  std::string Text;
};

class SimDialogs : public Dialogs {
 public:
  std::vector<SimDialog> Shown;
  // Answers for Confirm, in order; Yes when none is left.
  std::deque<bool> Answers;
  // Runs while a box is open, as the user would take their time (the loop goes on).
  std::function<void(const SimDialog&)> WhileOpen;

  void Message(DialogOwner owner, const std::string& text) override;
  bool Confirm(DialogOwner owner, const std::string& caption, const std::string& text) override;
  void Error(const std::string& text) override;

  std::vector<std::string> Texts() const;
  bool Saw(const std::string& text) const;

 private:
  void Open(const SimDialog& dialog);
};

}  // namespace quellox
