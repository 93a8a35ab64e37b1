// Hiding to the tray, showing again, the switches and exit.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

// Runs the simulated main window through its life between start and exit: hiding to the tray,
// coming back, the switches, the links and the tray icon. Tests act through Command or through
// simulated tray and shell messages, then read the recorded state of the view, desktop, registry
// and shell. Posted tray and taskbar messages take effect only when the loop runs, so a short
// RunFor follows them. Simulated time also drives the check timer and the retries for the icon,
// which makes the order and length of the loop runs part of each test.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
    world.Start();
  }
  AppWorld world;
};

TEST_F(LifecycleTest, CloseHidesToTrayWithTheBalloonOnlyTheFirstTimeEver) {
  world.frm->ShowMainWindow();
  world.frm->Command(MainCommand::imgbtnCloseClick);
  EXPECT_FALSE(world.view.Shown);
  // Asserted, because the lines below read element 0.
  ASSERT_EQ(world.view.Balloons.size(), 1u);
  EXPECT_EQ(world.view.Balloons[0].Title, "提示");
  EXPECT_EQ(world.view.Balloons[0].Text, "Quellox已最小化到这里");
  EXPECT_EQ(world.view.Balloons[0].TimeoutSeconds, 10);

  world.frm->rztrycn1LButtonDown();
  EXPECT_TRUE(world.view.Shown);
  // Hides the window a second time by another route, and the menu and minimize commands follow.
  // The count stays at 1 across all of them.
  world.frm->OnCloseSystemCommand();
  world.frm->Command(MainCommand::mniN1Click);
  world.frm->Command(MainCommand::ImgBtn1Click);
  EXPECT_FALSE(world.view.Shown);
  EXPECT_EQ(world.view.Balloons.size(), 1u);
  EXPECT_FALSE(world.frm->Closed());
}

TEST_F(LifecycleTest, MinimizeShowsNoBalloon) {
  world.frm->ShowMainWindow();
  // This is the first hide in a fresh world, so a balloon would still be due if minimizing counted
  // as closing.
  world.frm->Command(MainCommand::ImgBtn1Click);
  EXPECT_FALSE(world.view.Shown);
  EXPECT_TRUE(world.view.Balloons.empty());
}

TEST_F(LifecycleTest, ShowMainMessageBringsTheWindowBack) {
  world.view.SendShowMainMessage();
  EXPECT_TRUE(world.view.Shown);
}

// A second start may ask while the first is still being made: before creation, or while
// a start-up box lets messages in. The window shows once, when it is complete.
TEST(ShowRequestTest, AShowRequestBeforeOrDuringCreationShowsTheWindowWhenCreationIsOver) {
  for (const bool duringBox : {false, true}) {
    SCOPED_TRACE(duringBox ? "during a start-up box" : "before creation");
    AppWorld world;
    world.MarkStartedBefore();
    // A database header that is no date: an error box, and creation goes on.
    world.PutPublic("new\r\nxx广告||||0|0|12|12\r\n");
    bool shownDuringCreation = false;
    world.dialogs.WhileOpen = [&](const SimDialog&) {
      if (duringBox) world.view.SendShowMainMessage();
      // Gathers the state over all boxes, so a window shown under any one of them is noticed even
      // if it is hidden again later.
      shownDuringCreation = shownDuringCreation || world.view.Shown;
    };
    // Build() stops short of FormCreate, which leaves the gap where a request can come before
    // creation.
    world.Build();
    if (!duringBox) world.view.SendShowMainMessage();
    EXPECT_FALSE(world.view.Shown);
    world.frm->FormCreate();
    EXPECT_FALSE(shownDuringCreation);
    // Proves that the box did open. Without it the hook never runs, and shownDuringCreation would
    // stay false for no good reason.
    EXPECT_TRUE(world.dialogs.Saw("'new' is not a valid integer value"));
    // The request is kept until creation is over and is then read as the wish to show the window
    // at start.
    EXPECT_TRUE(world.frm->ShowOnStart());
  }
}

TEST_F(LifecycleTest, TrayButtonsShowTheWindowAndTheMenuChoosesShowOrExit) {
  world.view.PostTrayEvent(TrayEvent::LeftButtonDown);
  world.loop.RunFor(1);
  EXPECT_TRUE(world.view.Shown);
  world.frm->Command(MainCommand::ImgBtn1Click);
  world.view.PostTrayEvent(TrayEvent::LeftDoubleClick);
  world.loop.RunFor(1);
  EXPECT_TRUE(world.view.Shown);
  world.frm->Command(MainCommand::ImgBtn1Click);

  world.view.OnTrayMenu = [] { return TrayMenuItem::mniN1; };
  world.view.PostTrayEvent(TrayEvent::RightButtonUp);
  world.loop.RunFor(1);
  EXPECT_TRUE(world.view.Shown);
  // None stands for a menu closed without a choice; it still counts as opened, hence the 2 below,
  // but must not end the program.
  world.view.OnTrayMenu = [] { return TrayMenuItem::None; };
  world.view.PostTrayEvent(TrayEvent::RightButtonUp);
  world.loop.RunFor(1);
  EXPECT_EQ(world.view.TrayMenusOpened, 2);
  EXPECT_FALSE(world.frm->Closed());
  world.view.OnTrayMenu = [] { return TrayMenuItem::mniN3; };
  world.view.PostTrayEvent(TrayEvent::RightButtonUp);
  world.loop.RunFor(1);
  EXPECT_TRUE(world.frm->Closed());
}

TEST_F(LifecycleTest, TheTrayMenuOpensAfterTheCycleAndBlockingGoesOnWhileItIsOpen) {
  // A window that hangs in its WM_CLOSE keeps the cycle waiting for a second.
  world.desktop.AddProcess(7, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  // The caption contains the private rule "mine", so the cycle tries to close this window and gets
  // stuck on it.
  world.desktop.AddWindow({.Caption = "mine hung", .Process = 7, .OnClose = CloseReaction::Hang});
  // Both this and menusDuringCycle start with failing values, so the test cannot pass if the menu
  // never opens or the posted function never runs.
  bool openedInsideCycle = true;
  WindowHandle popup = 0;
  world.view.OnTrayMenu = [&] {
    openedInsideCycle = world.frm->Cycle().Running();
    // The user takes their time with the menu; a new pop-up comes meanwhile.
    popup = world.desktop.AddWindow({.Caption = "xx广告 new", .Process = 7});
    // The menu stays open for several check intervals, so the new pop-up can only disappear in
    // time if the timer still works under it.
    world.loop.RunFor(1500);
    return TrayMenuItem::None;
  };
  int menusDuringCycle = -1;
  // At 400 ms the first tick has started the cycle and the hung window still holds it.
  world.loop.PostAfter(400, [&] {
    ASSERT_TRUE(world.frm->Cycle().Running());
    world.view.PostTrayEvent(TrayEvent::RightButtonUp);
    // Delivers the click while the cycle is running; the menu must be put off, not opened here and
    // not lost.
    world.loop.PumpPending();
    menusDuringCycle = world.view.TrayMenusOpened;
  });
  // Long enough for the whole scene: about 360 ms to the tick, about a second of waiting and 1500
  // ms of open menu come to some 2860 ms.
  world.loop.RunFor(3000);
  EXPECT_EQ(menusDuringCycle, 0);
  EXPECT_EQ(world.view.TrayMenusOpened, 1);
  EXPECT_FALSE(openedInsideCycle);
  ASSERT_NE(popup, 0u);
  EXPECT_FALSE(world.desktop.Exists(popup));
}

TEST_F(LifecycleTest, ExitEndsTheProgramAndWritesNothing) {
  const std::string before = world.Private();
  world.frm->Command(MainCommand::mniN3Click);
  world.loop.RunFor(1000);
  EXPECT_TRUE(world.frm->Closed());
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_FALSE(world.view.IsCheckTimerEnabled());
  // The rules are released with the close, while the file must keep them; an empty list must not
  // be saved over it.
  EXPECT_EQ(world.frm->Rules().Count(), 0);
  EXPECT_EQ(world.Private(), before);
}

TEST_F(LifecycleTest, AutostartSwitchWritesAndDeletesTheRunValue) {
  const char* runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The button shows the present state, so clicking btnStartOff switches autostart on: the Run
  // value appears and the On button takes its place.
  world.frm->Command(MainCommand::btnStartOffClick);
  EXPECT_TRUE(world.view.Visible[MainControl::btnStartOn]);
  EXPECT_FALSE(world.view.Visible[MainControl::btnStartOff]);
  EXPECT_TRUE(world.registry.GetRaw(RegRoot::CurrentUser, runKey, "QUELLOX").has_value());
  world.frm->Command(MainCommand::btnStartOnClick);
  EXPECT_FALSE(world.view.Visible[MainControl::btnStartOn]);
  EXPECT_TRUE(world.view.Visible[MainControl::btnStartOff]);
  EXPECT_FALSE(world.registry.GetRaw(RegRoot::CurrentUser, runKey, "QUELLOX").has_value());
}

TEST_F(LifecycleTest, BlockingOffKeepsAPopupAliveUntilItIsSwitchedOnAgain) {
  world.frm->Command(MainCommand::btnAutoBlockOnClick);
  EXPECT_TRUE(world.view.Visible[MainControl::btnAutoBlockOff]);
  EXPECT_FALSE(world.view.Visible[MainControl::btnAutoBlockOn]);
  world.desktop.AddProcess(7, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  const WindowHandle popup = world.desktop.AddWindow({.Caption = "xx广告yy", .Process = 7});
  // Several intervals pass, so the pop-up survives because blocking is off and not because no tick
  // was due.
  world.loop.RunFor(2000);
  EXPECT_TRUE(world.desktop.Exists(popup));

  world.frm->Command(MainCommand::btnAutoBlockOffClick);
  // The interval counts from the moment of switching on. At 359 ms the tick is not due yet; the
  // 100 ms after that include it and the close.
  world.loop.RunFor(359);
  EXPECT_TRUE(world.desktop.Exists(popup));  // the first tick comes one interval later
  world.loop.RunFor(100);
  EXPECT_FALSE(world.desktop.Exists(popup));
  ASSERT_EQ(world.view.BlockRows.size(), 1u);
  EXPECT_EQ(world.view.BlockRows[0].Caption, "xx广告yy");
  // The process was added with its full device path, but the row shows only the file name.
  EXPECT_EQ(world.view.BlockRows[0].ProcessName, "ad.exe");
}

TEST_F(LifecycleTest, LinksAndShareButtonsOpenTheirPages) {
  world.frm->Command(MainCommand::lblwebsiteClick);
  world.frm->Command(MainCommand::TextImageButton4Click);
  world.frm->Command(MainCommand::TextImageButton2Click);
  world.frm->Command(MainCommand::bsSkinLinkLabel2Click);
  ASSERT_EQ(world.shell.OpenedUrls.size(), 4u);
  // The shell records addresses in the order of the clicks, so the indices below follow the four
  // commands above.
  EXPECT_EQ(world.shell.OpenedUrls[0], QUELLOX_UPDATE_BASE_URL);
  EXPECT_NE(world.shell.OpenedUrls[1].find("/share/share.php?title="), std::string::npos);
  EXPECT_NE(world.shell.OpenedUrls[2].find("/cgi-bin/qzshare/cgi_qzshare_onekey?url="), std::string::npos);
  EXPECT_EQ(world.shell.OpenedUrls[3], QUELLOX_AUTHOR_PAGE);
  // This button turns to a page inside the window and opens nothing in the browser.
  world.frm->Command(MainCommand::TextImageButton1Click);
  EXPECT_EQ(world.view.Page, MainPage::tsTellAd);
}

// At logon the shell may refuse the icon until its notification area exists.
class TrayIconTest : public ::testing::Test {
 protected:
  void Start(int refusedAdds) {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    // Has to be set before Start(), because the first attempt to add the icon is made during
    // start-up.
    world.view.TrayAddFailures = refusedAdds;
    world.Start();
  }
  AppWorld world;
};

TEST_F(TrayIconTest, ARefusedAddIsTriedAgainUntilTheIconIsThere) {
  Start(3);
  EXPECT_FALSE(world.view.TrayIcon);
  EXPECT_FALSE(world.frm->TrayIconPresent());
  EXPECT_TRUE(world.view.TrayRetryTimerOn());
  world.loop.RunFor(10000);
  EXPECT_TRUE(world.view.TrayIcon);
  EXPECT_TRUE(world.frm->TrayIconPresent());
  // With three refusals the add at start-up and two retries fail and the third retry succeeds: 1 +
  // 3 = 4 calls.
  EXPECT_EQ(world.view.TrayAddCalls, 4);
  EXPECT_FALSE(world.view.TrayRetryTimerOn());
}

TEST_F(TrayIconTest, TaskbarCreatedAddsAnIconThatTheFirstAddCouldNotPut) {
  Start(1);
  ASSERT_FALSE(world.view.TrayIcon);
  // The shell's message leads to an add at once, without waiting for the retry timer, which is no
  // longer needed and must stop.
  world.view.PostTaskbarCreated();
  world.loop.RunFor(1);
  EXPECT_TRUE(world.view.TrayIcon);
  EXPECT_FALSE(world.view.TrayRetryTimerOn());
}

TEST_F(TrayIconTest, TaskbarCreatedAddsTheIconAgainAfterTheShellLostIt) {
  Start(0);
  ASSERT_TRUE(world.view.TrayIcon);
  // Changed behind the program's back: it still believes the icon is there, so it must add it
  // again on the message whatever it believes.
  world.view.TrayIcon = false;  // Explorer restarted
  world.view.PostTaskbarCreated();
  world.loop.RunFor(1);
  EXPECT_TRUE(world.view.TrayIcon);
  EXPECT_EQ(world.view.TrayAddCalls, 2);
}

TEST_F(TrayIconTest, NothingIsAddedOnceTheProgramHasEnded) {
  // Five refusals leave a retry pending when the exit comes.
  Start(5);
  world.frm->Command(MainCommand::mniN3Click);
  ASSERT_TRUE(world.frm->Closed());
  // Taken after the exit, so that both the pending retry and the taskbar message would show up as
  // an extra call.
  const int calls = world.view.TrayAddCalls;
  world.view.PostTaskbarCreated();
  world.loop.RunFor(10000);
  EXPECT_EQ(world.view.TrayAddCalls, calls);
  EXPECT_FALSE(world.view.TrayRetryTimerOn());
}

}  // namespace
}  // namespace quellox::testing
