// Errors that escape a handler: logged every time, shown in one box at a time.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppWorld.h"
#include "system/DiagnosticLog.h"
#include "system/TRegSoftInfo.h"
#include "system/TextFile.h"

namespace quellox::testing {
namespace {

class ErrorBoundaryTest : public ::testing::TestWithParam<bool> {
 protected:
  void Start(bool logToFile) {
    world.MarkStartedBefore();
    if (logToFile)
      world.registry.PutRaw(RegRoot::CurrentUser, kSettingsKey, kDiagnosticLogValue, {RegType::Dword, {1, 0, 0, 0}});
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.Start();
  }
  std::size_t ErrorBoxes() const {
    return static_cast<std::size_t>(std::count_if(world.dialogs.Shown.begin(), world.dialogs.Shown.end(),
                                                  [](const SimDialog& d) { return d.Kind == SimDialogKind::Error; }));
  }
  std::size_t LinesAbout(const std::vector<std::string>& lines, std::string_view part) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [part](const std::string& l) { return l.find(part) != l.npos; }));
  }
  AppWorld world;
};

// The first tick's box stays open for a second; the tick under it fails the same way.
TEST_P(ErrorBoundaryTest, AHandlerThatThrowsOnTwoTicksShowsOneBoxAndLogsTwice) {
  const bool logToFile = GetParam();
  {
    Start(logToFile);
    world.desktop.ListingFailures = 2;
    world.dialogs.WhileOpen = [this](const SimDialog&) { world.loop.RunFor(1000); };
    world.loop.RunFor(1000);

    EXPECT_EQ(ErrorBoxes(), 1u);
    EXPECT_EQ(world.dialogs.Shown.back().Text, "the window list could not be taken");
    EXPECT_EQ(LinesAbout(world.logLines, "tmrCheckTimer: the window list could not be taken"), 2u);
    // Blocking goes on once the list can be taken again.
    const WindowHandle ad = world.desktop.AddWindow({.Caption = "xx广告", .Process = 7});
    world.loop.RunFor(400);
    EXPECT_FALSE(world.desktop.Exists(ad));

    const auto file = world.files.Get(kDiagnosticLogFile);
    if (logToFile) {
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(LinesAbout(SplitLines(*file), "tmrCheckTimer: the window list could not be taken"), 2u);
    } else {
      EXPECT_FALSE(file.has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LogFile, ErrorBoundaryTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "AskedForInTheSettings" : "DebuggerOnly";
});

// The file stays bounded: past its size it moves aside and a new one starts.
TEST(DiagnosticLogTest, TheFileMovesAsideWhenFull) {
  SimFileSystem files;
  std::vector<std::string> debugger;
  DiagnosticSinks sinks([&](std::string_view line) { debugger.emplace_back(line); }, &files, "d.log", 64);
  for (int i = 0; i < 5; ++i) LogDiagnostic("SetTimer", "error 1400 at line " + std::to_string(i));
  EXPECT_EQ(debugger.size(), 5u);
  const std::string current = files.Get("d.log").value_or("");
  const std::string older = files.Get("d.log.1").value_or("");
  EXPECT_LE(current.size(), 64u);
  EXPECT_LE(older.size(), 64u);
  EXPECT_NE(current.find("line 4"), std::string::npos);
  EXPECT_NE(older.find("line 2"), std::string::npos);
}

}  // namespace
}  // namespace quellox::testing
