/*
 * Turns what the user types into a program name, and keeps the rows that the programs page draws.
 * Fill rebuilds every row from the choices, and Find and CellText read what the last Fill left. A
 * row number therefore holds only until the next Fill, and must be looked up again after a change.
 */
#include "app/ProgramList.h"

#include <algorithm>

#include "engine/RulePolicy.h"

namespace quellox {

std::string ProgramNameFromInput(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // A path pasted from Explorer's address bar or a shortcut names its program last.
  const std::size_t slash = text.find_last_of("\\/");
  if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
  std::string name(text);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // "C:\Tools\Notepad" arrives here as "notepad" and leaves as "notepad.exe". An empty name, as
  // from "C:\Tools\", is passed over, or it would become ".exe".
  if (!name.empty() && name.find('.') == std::string::npos) name += ".exe";
  return IsProgramName(name) ? name : std::string();
}

void ProgramRows::Fill(const ProgramChoices& choices) {
  rows_.clear();
  for (const std::string& name : choices.Protected()) {
    // A protected program counts as default unless the user's own additions hold it.
    rows_.push_back({name, Kind::Protected, !choices.ProtectedAdded.count(name)});
  }
  for (const std::string& name : choices.Trusted) rows_.push_back({name, Kind::Trusted, false});
}

int ProgramRows::Find(std::string_view name, Kind kind) const {
  for (int i = 0; i < Count(); ++i) {
    if (At(i).Of == kind && At(i).Name == name) return i;
  }
  return -1;
}

void ProgramRows::CellText(int row, int column, std::string& out) const {
  if (!IsValidIndex(row)) return;
  const Row& at = At(row);
  switch (column) {
    case 0:
      out += at.Name;
      break;
    case 1:
      out += at.Of == Kind::Protected ? "受保护" : "信任";
      break;
    case 2:
      out += at.Default ? "默认" : "自己添加";
      break;
    default:
      break;
  }
}

}  // namespace quellox
