/*
 * Tries public rules and the user's own rules against windows of protected, trusted and other
 * programs, and checks how those choices are stored. A table crosses four kinds of rule with four
 * kinds of window: each case puts one window on the simulated desktop, runs one cycle, and
 * compares what closed with what the cycle reported. The other tests cover windows lying above one
 * another, the shape that makes a main window, and choices read from a simulated registry, damaged
 * values included. The stored-choice tests run no cycle and share just the registry and the
 * settings object over it.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/RulePolicy.h"
#include "platform/sim/SimRegistry.h"
#include "system/RegValueForms.h"
#include "system/TRegSoftInfo.h"

namespace quellox::testing {
namespace {

// EngineFixture already uses 40, 41 and 7; ProtectionFixture adds this process beside them.
constexpr ProcessId kTrustedPid = 42;
const char* const kHot = "今日热点";

// CaseName indexes its name arrays with the values of these two enums, so a new or moved
// enumerator needs the same change there, besides its rows in kCases.
enum class RuleKind { PublicCaptionOnly, PublicClassAndSize, PublicWithProcess, OwnCaption };
enum class WindowKind { ProtectedMain, ProtectedPopup, TrustedPopup, OtherProgram };

struct ProtectionCase {
  RuleKind Rule;
  WindowKind Window;
  bool Closed;
  LeftAlone Why;  // what the cycle reports for a window it leaves alone
};

// A notepad showing the user's file, its owned fixed-size pop-up, a trusted program's pop-up
// and an advertisement program's: all with the public rule's caption in theirs.
SimWindowOptions WindowOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::ProtectedMain:
      // No owner and a sizing border: IsMainWindowShape says yes, and notepad.exe is protected by
      // default, so the public caption rule must leave this one alone.
      return {.Caption = "今日热点.txt - 记事本",
              .ClassName = "Notepad",
              .Process = kOtherPid,
              .Shape = {.Resizable = true}};
    case WindowKind::ProtectedPopup:
      // The owner is what takes it out of the main windows: same process as above, yet the public
      // caption rule may close it.
      return {.Caption = "今日热点 新闻", .ClassName = "NewsPop", .Process = kOtherPid, .Shape = {.Owned = true}};
    case WindowKind::TrustedPopup:
      // The same caption, class and shape as the OtherProgram window below, so a different outcome
      // can come from the process alone.
      return {.Caption = "今日热点 新闻", .ClassName = "NewsPop", .Process = kTrustedPid, .Shape = {}};
    case WindowKind::OtherProgram:
      return {.Caption = "今日热点 新闻", .ClassName = "NewsPop", .Process = kAdPid, .Shape = {}};
  }
  return {};
}

// Must agree with the image paths the two fixtures register for these processes, since
// PublicWithProcess finds its window by this name.
std::string ImageOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::ProtectedMain:
    case WindowKind::ProtectedPopup:
      return "notepad.exe";
    case WindowKind::TrustedPopup:
      return "Trusted.exe";
    case WindowKind::OtherProgram:
      return "adpop.exe";
  }
  return {};
}

TRuleInfo RuleFor(RuleKind kind, WindowKind window) {
  TRuleInfo rule;
  rule.IsPublic = kind != RuleKind::OwnCaption;
  rule.Caption = kHot;
  if (kind == RuleKind::PublicClassAndSize) {
    // With "*" for a caption, class and size have to find the window. WindowOf sets no size, so
    // the simulated default of 400*300 is what SizeText must equal.
    rule.Caption = "*";
    rule.ClassName = WindowOf(window).ClassName;
    rule.SizeText = "400*300";
  } else if (kind == RuleKind::PublicWithProcess) {
    // None of the captions in WindowOf contains this text, which leaves the process name as the
    // one way to a match.
    rule.Caption = "nothing like it";
    rule.ProcName = ImageOf(window);
    rule.ForceTerminate = true;
  }
  return rule;
}

constexpr LeftAlone kNo = LeftAlone::No;
constexpr LeftAlone kTrusted = LeftAlone::Trusted;
constexpr LeftAlone kMain = LeftAlone::ProtectedMainWindow;

// The full product, sixteen rows. A trusted program's window withstands the three public kinds, a
// protected program's main window just the one that goes by caption alone, and the user's own rule
// closes all four. For example, PublicClassAndSize closes the notepad document that
// PublicCaptionOnly reports as kMain.
const ProtectionCase kCases[] = {
    {RuleKind::PublicCaptionOnly, WindowKind::ProtectedMain, false, kMain},
    {RuleKind::PublicCaptionOnly, WindowKind::ProtectedPopup, true, kNo},
    {RuleKind::PublicCaptionOnly, WindowKind::TrustedPopup, false, kTrusted},
    {RuleKind::PublicCaptionOnly, WindowKind::OtherProgram, true, kNo},
    {RuleKind::PublicClassAndSize, WindowKind::ProtectedMain, true, kNo},
    {RuleKind::PublicClassAndSize, WindowKind::ProtectedPopup, true, kNo},
    {RuleKind::PublicClassAndSize, WindowKind::TrustedPopup, false, kTrusted},
    {RuleKind::PublicClassAndSize, WindowKind::OtherProgram, true, kNo},
    {RuleKind::PublicWithProcess, WindowKind::ProtectedMain, true, kNo},
    {RuleKind::PublicWithProcess, WindowKind::ProtectedPopup, true, kNo},
    {RuleKind::PublicWithProcess, WindowKind::TrustedPopup, false, kTrusted},
    {RuleKind::PublicWithProcess, WindowKind::OtherProgram, true, kNo},
    {RuleKind::OwnCaption, WindowKind::ProtectedMain, true, kNo},
    {RuleKind::OwnCaption, WindowKind::ProtectedPopup, true, kNo},
    {RuleKind::OwnCaption, WindowKind::TrustedPopup, true, kNo},
    {RuleKind::OwnCaption, WindowKind::OtherProgram, true, kNo},
};

class ProtectionFixture : public EngineFixture {
 protected:
  ProtectionFixture() {
    desktop.AddProcess(kTrustedPid, {"\\Device\\HarddiskVolume2\\Tools\\Trusted.exe"});
    // Fresh choices already protect the default programs, notepad.exe among them, so just the
    // trusted one has to be added.
    auto choices = std::make_shared<ProgramChoices>();
    // Lower case on purpose: the image is Trusted.exe, so the trusted rows also need the lookup to
    // ignore case.
    choices->AddTrusted("trusted.exe");
    context.Choices = choices;
  }
};

class ProtectionTable : public ProtectionFixture, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectionTable, PublicRulesSpareWhatTheUserProtectsOwnRulesDoNot) {
  const ProtectionCase& c = GetParam();
  const WindowHandle window = desktop.AddWindow(WindowOf(c.Window));
  const CycleResult result = Run({RuleFor(c.Rule, c.Window)});
  EXPECT_EQ(!desktop.Exists(window), c.Closed);
  if (c.Closed) {
    EXPECT_TRUE(result.LeftAloneWindows.empty());
  } else {
    // Compares the whole list: the window must be reported exactly once, and with the right
    // reason.
    EXPECT_EQ(result.LeftAloneWindows, (std::vector<std::pair<WindowHandle, LeftAlone>>{{window, c.Why}}));
    // Still existing is not enough, as a window can outlive a close request. The cycle must not
    // have sent one, nor ended the process through a rule with ForceTerminate.
    EXPECT_EQ(desktop.CloseSends(), 0);
    EXPECT_TRUE(desktop.ProcessAlive(desktop.WindowProcessId(window)));
  }
}

// Joins the two names, so rule 1 with window 2 becomes PublicClassAndSize_TrustedPopup. GoogleTest
// needs names that are unique and made of letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<ProtectionCase>& info) {
  static const char* const kRules[] = {"PublicCaptionOnly", "PublicClassAndSize", "PublicWithProcess", "OwnCaption"};
  static const char* const kWindows[] = {"ProtectedMain", "ProtectedPopup", "TrustedPopup", "OtherProgram"};
  return std::string(kRules[static_cast<int>(info.param.Rule)]) + "_" + kWindows[static_cast<int>(info.param.Window)];
}

INSTANTIATE_TEST_SUITE_P(RulesByWindows, ProtectionTable, ::testing::ValuesIn(kCases), CaseName);

// The user's document lies above an advertisement of the same caption: the rule passes
// over the document to the advertisement, in the same cycle.
TEST_F(ProtectionFixture, CaptionRuleGoesPastAProtectedMainWindowToThePopupBelow) {
  // Order matters: the window added later lies on top, so the rule meets the document first.
  const WindowHandle popup = desktop.AddWindow(WindowOf(WindowKind::OtherProgram));
  const WindowHandle document = desktop.AddWindow(WindowOf(WindowKind::ProtectedMain));
  TRuleInfo rule = CaptionRule(kHot);
  rule.IsPublic = true;
  Run({rule});
  EXPECT_TRUE(desktop.Exists(document));
  EXPECT_FALSE(desktop.Exists(popup));
  // One record, for the pop-up; passing over the document leaves no trace in the recorder.
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"今日热点 新闻", "adpop.exe"}}));
}

// Without the user's choices (the engine as tested elsewhere) every rule reaches every window.
TEST_F(EngineFixture, WithoutChoicesAPublicRuleClosesAnyWindow) {
  // This test uses the plain EngineFixture, which leaves context.Choices unset, so the document
  // that kCases spares is closed here.
  const WindowHandle document = desktop.AddWindow(WindowOf(WindowKind::ProtectedMain));
  TRuleInfo rule = CaptionRule(kHot);
  rule.IsPublic = true;
  Run({rule});
  EXPECT_FALSE(desktop.Exists(document));
}

// Which shapes make a main window: the taskbar's own test, and a sizing border.
// An unowned window that is no tool window has a taskbar button: a main window whatever
// its border (a browser in full screen has none).
TEST(MainWindowShape, ATaskbarButtonOfItsOwnWhateverTheBorder) {
  EXPECT_TRUE(IsMainWindowShape({.Resizable = true}));
  EXPECT_TRUE(IsMainWindowShape({}));
  // AppWindow gives even an owned window its own taskbar button, which outweighs the owner.
  EXPECT_TRUE(IsMainWindowShape({.Resizable = true, .Owned = true, .AppWindow = true}));
  EXPECT_FALSE(IsMainWindowShape({.Owned = true}));
  // A sizing border cannot make up for an owner, nor for the tool window style in the next line.
  EXPECT_FALSE(IsMainWindowShape({.Resizable = true, .Owned = true}));
  EXPECT_FALSE(IsMainWindowShape({.Resizable = true, .ToolWindow = true}));
  EXPECT_FALSE(IsMainWindowShape({.ToolWindow = true}));
}

// The stored choices: what reads back, and what falls back to the defaults.
class StoredChoices : public ::testing::Test {
 protected:
  // Writes the value directly instead of through SaveProgramChoices, so a test can store a wrong
  // type or malformed text.
  void Put(const std::string& name, const RegValue& value) {
    registry.PutRaw(RegRoot::CurrentUser, kSettingsKey, name, value);
  }
  // Has to stay declared before settings, which is constructed on it and must be destroyed first.
  SimRegistry registry;
  TRegSoftInfo settings{registry, RegRoot::CurrentUser, kSettingsKey};
};

TEST_F(StoredChoices, WhatIsSavedReadsBack) {
  ProgramChoices choices;
  choices.AddProtected("MyEditor.EXE");
  // Takes out a default program. The other defaults must survive the round trip, which the
  // chrome.exe check below shows.
  choices.RemoveProtected("notepad.exe");
  choices.AddTrusted("Game.exe");
  TRuleInfo rule = CaptionRule("广告");
  choices.SetRuleOff(rule, true);
  SaveProgramChoices(settings, choices);
  const ProgramChoices read = LoadProgramChoices(settings);
  // Equality covers the stored fields; the lookups after it use other letter case than the names
  // that were added or removed.
  EXPECT_EQ(read, choices);
  EXPECT_TRUE(read.IsProtected("myeditor.exe"));
  EXPECT_FALSE(read.IsProtected("NOTEPAD.EXE"));
  EXPECT_TRUE(read.IsProtected("chrome.exe"));
  EXPECT_TRUE(read.IsTrusted("GAME.exe"));
  EXPECT_TRUE(read.IsOff(rule));
}

TEST_F(StoredChoices, NothingStoredMeansTheDefaults) {
  const ProgramChoices read = LoadProgramChoices(settings);
  const std::vector<std::string> defaults = DefaultProtectedPrograms();
  EXPECT_EQ(read.Protected(), ProgramNames(defaults.begin(), defaults.end()));
  // Spelled out because the comparison above takes both sides from the same defaults: a program
  // dropped from DefaultProtectedPrograms would pass there and fail here.
  for (const char* name :
       {"explorer.exe", "chrome.exe", "msedge.exe", "firefox.exe", "winword.exe", "wps.exe", "notepad.exe"}) {
    EXPECT_TRUE(read.IsProtected(name)) << name;
  }
  EXPECT_TRUE(read.Trusted.empty());
  EXPECT_TRUE(read.RulesOff.empty());
}

// One damaged entry costs only itself: the entries that read back whole count, and the
// damaged ones are kept aside as read, to be written back with the next change.
struct DamagedCase {
  const char* Name;
  const char* Value;
  RegValue Stored;
  ProgramChoices Read;
  // True unless a removal of notepad.exe reads back whole, because the defaults protect it.
  bool NotepadProtected = true;
};

// Fills the fields directly, so the expected value does not depend on the parsing under test.
ProgramChoices ProtectedWithUnread(ProgramNames added, ProgramNames removed, std::vector<std::string> unread) {
  ProgramChoices choices;
  choices.ProtectedAdded = std::move(added);
  choices.ProtectedRemoved = std::move(removed);
  choices.UnreadProtected = std::move(unread);
  return choices;
}

class DamagedChoices : public StoredChoices, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedChoices, KeepTheEntriesThatReadWhole) {
  Put(GetParam().Value, GetParam().Stored);
  const ProgramChoices read = LoadProgramChoices(settings);
  EXPECT_EQ(read, GetParam().Read);
  EXPECT_EQ(read.IsProtected("notepad.exe"), GetParam().NotepadProtected);
}

ProgramChoices UnreadTrusted(std::vector<std::string> unread) {
  ProgramChoices choices;
  choices.UnreadTrusted = std::move(unread);
  return choices;
}

ProgramChoices OffWithUnread(std::set<std::string> off, std::vector<std::string> unread) {
  ProgramChoices choices;
  choices.RulesOff = std::move(off);
  choices.UnreadRulesOff = std::move(unread);
  return choices;
}

// Entries are separated by "|"; in the protected list "+" adds a name and "-" removes a default.
// "+a.exe|notepad.exe" thus adds a.exe and keeps the unsigned notepad.exe as unread, so notepad
// stays protected. A path is no program name and is kept unread too, sign included. An empty
// entry, as between the bars of "-notepad.exe||+a.exe", is dropped without being kept. A value of
// the wrong registry type reads as the plain defaults, with nothing set aside.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedChoices,
    ::testing::Values(DamagedCase{"ProtectedWithoutSign", kProtectedProgramsValue, MakeSzValue("+a.exe|notepad.exe"),
                                  ProtectedWithUnread({"a.exe"}, {}, {"notepad.exe"})},
                      DamagedCase{"ProtectedWithPath", kProtectedProgramsValue, MakeSzValue("-C:\\notepad.exe"),
                                  ProtectedWithUnread({}, {}, {"-C:\\notepad.exe"})},
                      DamagedCase{"ProtectedEmptyName", kProtectedProgramsValue, MakeSzValue("-notepad.exe||+a.exe"),
                                  ProtectedWithUnread({"a.exe"}, {"notepad.exe"}, {}), false},
                      DamagedCase{"ProtectedAsNumber", kProtectedProgramsValue, MakeDwordValue(7), ProgramChoices{}},
                      DamagedCase{"ProtectedBinary", kProtectedProgramsValue,
                                  RegValue{RegType::Binary, {0xFF, 0x00, 0x2D, 0x6E}}, ProgramChoices{}},
                      DamagedCase{"TrustedWithWildcard", kTrustedProgramsValue, MakeSzValue("*.exe|game.exe|"),
                                  [] {
                                    // "*.exe" is set aside, since a trusted entry must name one
                                    // program; the empty entry after the last bar is not.
                                    ProgramChoices choices = UnreadTrusted({"*.exe"});
                                    choices.Trusted = {"game.exe"};
                                    return choices;
                                  }()},
                      DamagedCase{"RulesOffNotAKey", kRulesOffValue, MakeSzValue("0123456789abcdef|广告"),
                                  OffWithUnread({"0123456789abcdef"}, {"广告"})}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
