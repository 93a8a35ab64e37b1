// The main window's commands as one table: the handler each runs, and whether it waits
// for the gate. The views send command ids; this is the one place where a command meets
// the error boundary and the gate.
#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "app/TFrmQuellox.h"

namespace quellox {

namespace {

template <typename Row, std::size_t N>
constexpr bool InCommandOrder(const Row (&rows)[N]) {
  if (N != kMainCommandCount) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].Command) != i) return false;
  }
  return true;
}

}  // namespace

const TFrmQuellox::CommandRow& TFrmQuellox::RowOf(MainCommand command) {
  using enum CommandWait;
#define QUELLOX_COMMAND(name, wait) \
  { MainCommand::name, #name, &TFrmQuellox::name, wait }
  // A command that opens a box, a menu or the editor, or changes rules or choices, waits
  // while a check cycle, another such command or the exit runs: its box would pump
  // messages in the middle of them. The others do nothing that pumps.
  static constexpr CommandRow kRows[] = {
      QUELLOX_COMMAND(ImgBtn1Click, Never),
      QUELLOX_COMMAND(imgbtnCloseClick, Never),
      QUELLOX_COMMAND(mniN1Click, Never),
      // The exit waits by its own rules (RequestExit).
      QUELLOX_COMMAND(mniN3Click, Never),
      QUELLOX_COMMAND(btnNewItemClick, ForTheGate),
      QUELLOX_COMMAND(btnDeleteItemClick, ForTheGate),
      QUELLOX_COMMAND(btnModifyItemClick, ForTheGate),
      QUELLOX_COMMAND(btnRuleOnOffClick, ForTheGate),
      QUELLOX_COMMAND(lvDataContextPopup, ForTheGate),
      QUELLOX_COMMAND(CopyBlockRows, Never),
      QUELLOX_COMMAND(TrustProgramsOfSelectedRecords, ForTheGate),
      QUELLOX_COMMAND(SwitchOffRulesOfSelectedRecords, ForTheGate),
      QUELLOX_COMMAND(ShowRuleOfSelectedRecord, ForTheGate),
      QUELLOX_COMMAND(lvBlockListContextPopup, ForTheGate),
      QUELLOX_COMMAND(btnAddProtectedClick, ForTheGate),
      QUELLOX_COMMAND(btnAddTrustedClick, ForTheGate),
      QUELLOX_COMMAND(btnRemoveProgramClick, ForTheGate),
      QUELLOX_COMMAND(lvProgramsContextPopup, ForTheGate),
      QUELLOX_COMMAND(btnProtectClick, ForTheGate),
      QUELLOX_COMMAND(lblCheckUpdateClick, ForTheGate),
      QUELLOX_COMMAND(TextImageButton4Click, Never),
      QUELLOX_COMMAND(TextImageButton2Click, Never),
      QUELLOX_COMMAND(TextImageButton1Click, Never),
      QUELLOX_COMMAND(lblwebsiteClick, Never),
      QUELLOX_COMMAND(bsSkinLinkLabel2Click, Never),
      QUELLOX_COMMAND(lblLinkClick, Never),
      QUELLOX_COMMAND(btnStartOnClick, Never),
      QUELLOX_COMMAND(btnStartOffClick, Never),
      QUELLOX_COMMAND(btnAutoBlockOnClick, Never),
      QUELLOX_COMMAND(btnAutoBlockOffClick, Never),
  };
#undef QUELLOX_COMMAND
  static_assert(InCommandOrder(kRows), "one row a command, in the order of MainCommand");
  const auto index = static_cast<std::size_t>(command);
  if (index >= std::size(kRows)) throw std::out_of_range("main window command");
  return kRows[index];
}

void TFrmQuellox::Command(MainCommand command) {
  errors_.Guard("Command", [this, command] {
    const CommandRow& row = RowOf(command);
    // Reported where the handler runs, also when it ran later than it was clicked.
    auto run = [this, &row] { errors_.Guard(row.Name, [this, &row] { (this->*row.Handler)(); }); };
    if (row.Wait == CommandWait::Never) {
      run();
      return;
    }
    if (Closed()) return;
    gate_.Run(run);
    RunDeferredCommands();
  });
}

void TFrmQuellox::ErrorEscaped(const std::string& what) { errors_.Escaped("TFrmQuellox", what); }

}  // namespace quellox
