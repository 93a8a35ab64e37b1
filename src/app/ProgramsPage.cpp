// The programs page's commands: the user's protected and trusted programs, seen, added
// and removed.
#include <algorithm>

#include "app/OwnCaptions.h"
#include "app/ProgramList.h"
#include "app/TFrmQuellox.h"
#include "engine/RulePolicy.h"

namespace quellox {

namespace {
constexpr const char* kMsgProgramName = "请输入程序的文件名，例如 notepad.exe。";
constexpr const char* kMsgRemoveProgram = "您确定移除该程序吗?";
}  // namespace

void TFrmQuellox::btnAddProtectedClick() { AddProgram(false); }
void TFrmQuellox::btnAddTrustedClick() { AddProgram(true); }

void TFrmQuellox::AddProgram(bool trusted) {
  const std::string name = ProgramNameFromInput(view_.ControlText(MainControl::edtProgram));
  if (name.empty()) {
    platform_.dialogs.Message(DialogOwner::Main, kMsgProgramName);
    return;
  }
  ChangeChoices([&](ProgramChoices& choices) {
    if (trusted) {
      choices.AddTrusted(name);
    } else {
      choices.AddProtected(name);
    }
  });
  view_.SetControlText(MainControl::edtProgram, "");
  // The user sees the program where it now is.
  const int row = choices_.Rows().Find(name, trusted ? ProgramRows::Kind::Trusted : ProgramRows::Kind::Protected);
  if (row >= 0) view_.SelectRow(MainList::lvPrograms, row);
}

void TFrmQuellox::btnRemoveProgramClick() {
  const std::vector<int> selected = view_.SelectedRows(MainList::lvPrograms);
  if (selected.empty() || !choices_.Rows().IsValidIndex(selected.front())) return;
  const int row = selected.front();
  const ProgramRows::Row program = choices_.Rows().At(row);
  if (!platform_.dialogs.Confirm(DialogOwner::Main, kWarningCaption, kMsgRemoveProgram)) return;
  ChangeChoices([&](ProgramChoices& choices) {
    if (program.Of == ProgramRows::Kind::Trusted) {
      choices.RemoveTrusted(program.Name);
    } else {
      choices.RemoveProtected(program.Name);
    }
  });
  // The next program takes the removed one's place in the selection; the last if it was last.
  const int count = choices_.Rows().Count();
  if (count > 0) view_.SelectRow(MainList::lvPrograms, row < count ? row : count - 1);
}

}  // namespace quellox
