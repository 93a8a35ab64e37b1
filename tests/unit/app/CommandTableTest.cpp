// The main window's commands arrive as ids: each runs its handler, at once or once the
// gate is free, and an error it raises is reported once, where it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "AppWorld.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;

// A machine in the middle of its work: a public and an own rule, one record of a block
// with the program that showed it, and a row selected in each list.
class CommandWorld {
 public:
  CommandWorld() {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
    world.files.Put(kBlockLogFile, "old ad|ad.exe|2016/7/6 10:00:00\r\n");
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.Start();
    world.view.Selected = 1;  // the own rule
    world.view.BlockSelected = {0};
    world.view.ProgramSelected = 0;
    world.view.Texts[MainControl::edtProgram] = "tool.exe";
    EXPECT_EQ(world.view.BlockRows.size(), 1u);
    EXPECT_FALSE(world.view.ProgramRows.empty());
    // What the start showed; a switch's command shows its own.
    world.view.Visible.clear();
  }

  // Runs command in the middle of a check cycle (a pop-up that takes a while to go keeps
  // the cycle pumping) and answers whether done said yes right after the click.
  bool DuringACycle(MainCommand command, const std::function<bool(AppWorld&)>& done) {
    world.desktop.AddWindow(
        {.Caption = "xx广告yy", .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = 30});
    bool inCycle = false;
    bool doneAtOnce = false;
    world.loop.PostAfter(kCheckIntervalMs + 2, [&] {
      inCycle = world.frm->Cycle().Running();
      world.frm->Command(command);
      doneAtOnce = done(world);
    });
    world.loop.RunFor(kCheckIntervalMs + 200);
    EXPECT_TRUE(inCycle) << "the click came outside a cycle";
    return doneAtOnce;
  }

  AppWorld world;
};

enum class Runs { AtOnce, AfterTheCycle };

struct CommandCase {
  const char* Name;
  MainCommand Command;
  Runs When;
  // Whether the command has had its effect.
  std::function<bool(AppWorld&)> Done;
};

bool SawBox(const AppWorld& w, const std::string& text) { return w.dialogs.Saw(text); }
bool MenuOpened(const AppWorld& w, const std::string& firstItem) {
  return w.view.ListMenusOpened == 1 && !w.view.LastListMenu.empty() && w.view.LastListMenu.front().Text == firstItem;
}
bool UrlOpened(const AppWorld& w) { return w.shell.OpenedUrls.size() == 1; }
bool Shown(const AppWorld& w, MainControl control) { return w.view.Visible.count(control) != 0; }

const CommandCase kCommandCases[] = {
    {"ImgBtn1Click", MainCommand::ImgBtn1Click, Runs::AtOnce, [](AppWorld& w) { return w.view.Minimized; }},
    {"imgbtnCloseClick", MainCommand::imgbtnCloseClick, Runs::AtOnce, [](AppWorld& w) { return w.view.Minimized; }},
    {"mniN1Click", MainCommand::mniN1Click, Runs::AtOnce, [](AppWorld& w) { return w.view.Shown; }},
    // Not waiting for the gate: the exit waits for the cycle by its own rule.
    {"mniN3Click", MainCommand::mniN3Click, Runs::AfterTheCycle, [](AppWorld& w) { return w.frm->Closed(); }},
    {"btnNewItemClick", MainCommand::btnNewItemClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return w.editorView.ModalRuns == 1; }},
    {"btnDeleteItemClick", MainCommand::btnDeleteItemClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return SawBox(w, "您确定删除该项吗?"); }},
    {"btnModifyItemClick", MainCommand::btnModifyItemClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return w.editorView.ModalRuns == 1; }},
    {"btnRuleOnOffClick", MainCommand::btnRuleOnOffClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return !w.frm->Choices().RulesOff.empty(); }},
    {"lvDataContextPopup", MainCommand::lvDataContextPopup, Runs::AfterTheCycle,
     [](AppWorld& w) { return MenuOpened(w, "添加"); }},
    {"CopyBlockRows", MainCommand::CopyBlockRows, Runs::AtOnce,
     [](AppWorld& w) { return w.view.Clipboard.find("old ad") != std::string::npos; }},
    {"TrustProgramsOfSelectedRecords", MainCommand::TrustProgramsOfSelectedRecords, Runs::AfterTheCycle,
     [](AppWorld& w) { return w.frm->Choices().IsTrusted("ad.exe"); }},
    {"SwitchOffRulesOfSelectedRecords", MainCommand::SwitchOffRulesOfSelectedRecords, Runs::AfterTheCycle,
     [](AppWorld& w) { return SawBox(w, "这条记录没有保存拦截它的规则。"); }},
    {"ShowRuleOfSelectedRecord", MainCommand::ShowRuleOfSelectedRecord, Runs::AfterTheCycle,
     [](AppWorld& w) { return SawBox(w, "这条记录没有保存拦截它的规则。"); }},
    {"lvBlockListContextPopup", MainCommand::lvBlockListContextPopup, Runs::AfterTheCycle,
     [](AppWorld& w) { return MenuOpened(w, "复制"); }},
    {"btnAddProtectedClick", MainCommand::btnAddProtectedClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return w.frm->Choices().IsProtected("tool.exe"); }},
    {"btnAddTrustedClick", MainCommand::btnAddTrustedClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return w.frm->Choices().IsTrusted("tool.exe"); }},
    {"btnRemoveProgramClick", MainCommand::btnRemoveProgramClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return SawBox(w, "您确定移除该程序吗?"); }},
    {"lvProgramsContextPopup", MainCommand::lvProgramsContextPopup, Runs::AfterTheCycle,
     [](AppWorld& w) { return MenuOpened(w, "移除"); }},
    {"btnProtectClick", MainCommand::btnProtectClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return !w.http.Requests().empty(); }},
    {"lblCheckUpdateClick", MainCommand::lblCheckUpdateClick, Runs::AfterTheCycle,
     [](AppWorld& w) { return !w.http.Requests().empty(); }},
    {"TextImageButton4Click", MainCommand::TextImageButton4Click, Runs::AtOnce, UrlOpened},
    {"TextImageButton2Click", MainCommand::TextImageButton2Click, Runs::AtOnce, UrlOpened},
    {"TextImageButton1Click", MainCommand::TextImageButton1Click, Runs::AtOnce,
     [](AppWorld& w) { return w.view.Page == MainPage::tsTellAd; }},
    {"lblwebsiteClick", MainCommand::lblwebsiteClick, Runs::AtOnce, UrlOpened},
    {"bsSkinLinkLabel2Click", MainCommand::bsSkinLinkLabel2Click, Runs::AtOnce, UrlOpened},
    {"lblLinkClick", MainCommand::lblLinkClick, Runs::AtOnce, UrlOpened},
    {"btnStartOnClick", MainCommand::btnStartOnClick, Runs::AtOnce,
     [](AppWorld& w) { return Shown(w, MainControl::btnStartOff); }},
    {"btnStartOffClick", MainCommand::btnStartOffClick, Runs::AtOnce,
     [](AppWorld& w) { return Shown(w, MainControl::btnStartOn); }},
    {"btnAutoBlockOnClick", MainCommand::btnAutoBlockOnClick, Runs::AtOnce,
     [](AppWorld& w) { return Shown(w, MainControl::btnAutoBlockOff); }},
    {"btnAutoBlockOffClick", MainCommand::btnAutoBlockOffClick, Runs::AtOnce,
     [](AppWorld& w) { return Shown(w, MainControl::btnAutoBlockOn); }},
};

TEST(CommandTableTest, EveryCommandHasACase) {
  for (std::size_t i = 0; i < kMainCommandCount; ++i) {
    EXPECT_TRUE(std::any_of(std::begin(kCommandCases), std::end(kCommandCases),
                            [i](const CommandCase& c) { return static_cast<std::size_t>(c.Command) == i; }))
        << "command " << i;
  }
}

class CommandDispatchTest : public ::testing::TestWithParam<CommandCase> {};

// A command that opens a box, a menu or the editor, or changes rules or choices, waits
// until the cycle has returned; the others run at the click.
TEST_P(CommandDispatchTest, ACommandClickedDuringACycleRunsAtOnceOrAfterItAsItsRowSays) {
  const CommandCase& c = GetParam();
  CommandWorld w;
  ASSERT_FALSE(c.Done(w.world)) << "done before the click";
  const bool doneAtOnce = w.DuringACycle(c.Command, c.Done);
  EXPECT_EQ(doneAtOnce, c.When == Runs::AtOnce);
  EXPECT_TRUE(c.Done(w.world)) << "never ran";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandDispatchTest, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.Name; });

// An error raised by a handler, whether it ran at the click or after a cycle, is one box
// and one log line naming the handler; the next click works.
class CommandErrorTest : public ::testing::TestWithParam<bool> {};

TEST_P(CommandErrorTest, AHandlerThatThrowsIsReportedOnceWhereItRan) {
  const bool duringACycle = GetParam();
  CommandWorld w;
  w.world.view.ControlTextError = "out of memory";
  if (duringACycle) {
    EXPECT_FALSE(w.DuringACycle(MainCommand::btnAddProtectedClick, [](AppWorld&) { return false; }));
  } else {
    w.world.frm->Command(MainCommand::btnAddProtectedClick);
  }
  const auto errors = std::count_if(w.world.dialogs.Shown.begin(), w.world.dialogs.Shown.end(),
                                    [](const SimDialog& d) { return d.Kind == SimDialogKind::Error; });
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(w.world.dialogs.Shown.back().Text, "out of memory");
  EXPECT_EQ(std::count_if(w.world.logLines.begin(), w.world.logLines.end(),
                          [](const std::string& line) { return line.find("out of memory") != std::string::npos; }),
            1);
  EXPECT_EQ(std::count_if(w.world.logLines.begin(), w.world.logLines.end(),
                          [](const std::string& line) {
                            return line.find("btnAddProtectedClick: out of memory") != std::string::npos;
                          }),
            1);

  w.world.view.ControlTextError.reset();
  w.world.frm->Command(MainCommand::btnAddProtectedClick);
  EXPECT_TRUE(w.world.frm->Choices().IsProtected("tool.exe"));
}

INSTANTIATE_TEST_SUITE_P(When, CommandErrorTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "AfterACycle" : "AtTheClick";
});

}  // namespace
}  // namespace quellox::testing
