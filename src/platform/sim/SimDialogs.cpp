/*
 * Plays message boxes without showing any: each call records its box in Shown through Open, runs
 * the WhileOpen hook and returns, Confirm with the next scripted answer.
 */
#include "platform/sim/SimDialogs.h"

#include <algorithm>

namespace quellox {

void SimDialogs::Open(const SimDialog& dialog) {
  // Recorded first, so the hook already finds the box in Shown.
  Shown.push_back(dialog);
  if (WhileOpen) WhileOpen(dialog);
}

void SimDialogs::Message(DialogOwner owner, const std::string& text) {
  Open({SimDialogKind::Message, owner, "", text});
}

bool SimDialogs::Confirm(DialogOwner owner, const std::string& caption, const std::string& text) {
  Open({SimDialogKind::Confirm, owner, caption, text});
  // Read after Open has returned, so WhileOpen can still queue the answer for this very box.
  if (Answers.empty()) return true;
  const bool answer = Answers.front();
  Answers.pop_front();
  return answer;
}

void SimDialogs::Error(const std::string& text) { Open({SimDialogKind::Error, DialogOwner::Main, "", text}); }

std::vector<std::string> SimDialogs::Texts() const {
  std::vector<std::string> texts;
  for (const SimDialog& dialog : Shown) texts.push_back(dialog.Text);
  return texts;
}

bool SimDialogs::Saw(const std::string& text) const {
  return std::any_of(Shown.begin(), Shown.end(), [&](const SimDialog& dialog) { return dialog.Text == text; });
}

}  // namespace quellox
