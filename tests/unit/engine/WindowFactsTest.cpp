/*
 * Checks what the shared facts object reports about single windows on the simulated desktop: size,
 * caption, class, owning process and image path, plus the call that ends a window's process. Each
 * test sets up windows, processes or drives on the desktop first and then asks facts about them.
 * Size matching and path mapping run as tables, with one fixture instance per row. Process paths
 * depend on the drive mapping, while process names still come through when no drive letter fits.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quellox::testing {
namespace {

using WindowFactsTest = EngineFixture;

struct SizeCase {
  const char* SizeText;
  bool Matches;
};

class SizeMatchesTable : public EngineFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeMatchesTable, ComparesWithTheCurrentRectangle) {
  // The left edge is negative, so the width has to come from a subtraction: 390 - (-10) = 400, and
  // 320 - 20 = 300.
  const WindowHandle window = AddAd("w", {.Bounds = {-10, 20, 390, 320}});
  EXPECT_EQ(facts.SizeMatches(window, GetParam().SizeText), GetParam().Matches) << GetParam().SizeText;
}

// The sides count as numbers, not as text, so "+400*300" matches. A missing side, a third factor,
// another separator or a letter inside a number matches nothing.
INSTANTIATE_TEST_SUITE_P(Texts, SizeMatchesTable,
                         ::testing::Values(SizeCase{"400*300", true}, SizeCase{"400*301", false},
                                           SizeCase{"400*", false}, SizeCase{"*300", false},
                                           SizeCase{"400*300*2", false}, SizeCase{"400x300", false},
                                           SizeCase{"", false}, SizeCase{"4a0*300", false},
                                           SizeCase{"+400*300", true}));

TEST_F(WindowFactsTest, SizeTextOfWindowAndOfZeroSizedWindow) {
  EXPECT_EQ(facts.GetWindowSizeText(AddAd("w", {.Bounds = {-10, 20, 390, 320}})), "400*300");
  // An empty rectangle still gives a text, "0*0", not an empty string.
  EXPECT_EQ(facts.GetWindowSizeText(AddAd("z", {.Bounds = {50, 50, 50, 50}})), "0*0");
}

TEST_F(WindowFactsTest, TextsAreCutAt249Characters) {
  std::string caption;
  // A character that takes several bytes in UTF-8 shows that the limit counts characters: 300 go
  // in and 249 come out whole.
  for (int i = 0; i < 300; ++i) caption += "广";
  const WindowHandle window = AddAd(caption, {.ClassName = std::string(300, 'C')});
  std::string expected;
  for (int i = 0; i < 249; ++i) expected += "广";
  EXPECT_EQ(facts.GetWindowCaption(window), expected);
  EXPECT_EQ(facts.GetWindowTextByMessage(window), expected);
  EXPECT_EQ(facts.GetWindowClass(window), std::string(249, 'C'));
  EXPECT_EQ(facts.GetWindowTextByMessage(AddAd("")), "");
}

struct DevicePathCase {
  const char* DevicePath;
  // Empty when no drive letter can be given for the path.
  const char* DosPath;
};

class DevicePathTable : public EngineFixture, public ::testing::WithParamInterface<DevicePathCase> {};

TEST_P(DevicePathTable, MapsThroughTheDriveTable) {
  desktop.SetDrive('D', "\\Device\\HarddiskVolume3");
  desktop.SetDrive('E', "\\Device\\HarddiskVolume2");  // a later letter for the same device loses
  EXPECT_EQ(facts.DevicePathToDosPath(GetParam().DevicePath), GetParam().DosPath);
}

// Device names compare without regard to case, and the rest of the path is kept as it is. A bare
// device with nothing after it gives an empty path, even though a drive names it.
INSTANTIATE_TEST_SUITE_P(Paths, DevicePathTable,
                         ::testing::Values(DevicePathCase{"\\Device\\HarddiskVolume2\\Windows\\notepad.exe",
                                                          "C:\\Windows\\notepad.exe"},
                                           DevicePathCase{"\\device\\harddiskVOLUME3\\a.exe", "D:\\a.exe"},
                                           DevicePathCase{"\\Device\\HarddiskVolume9\\a.exe", ""},
                                           DevicePathCase{"\\Device\\Mup\\server\\share\\a.exe", ""},
                                           DevicePathCase{"\\Device\\HarddiskVolume2", ""}, DevicePathCase{"", ""}));

// A drive attached after start-up is found; a device that no drive names (a share) costs
// one more reading of the drive table, not one per process.
TEST_F(WindowFactsTest, DriveAttachedLaterIsFoundAndAShareReadsTheTableOnce) {
  // This lookup comes before F is attached, so the later one succeeds only if the mapping is not
  // frozen at first use.
  EXPECT_EQ(facts.DevicePathToDosPath("\\Device\\HarddiskVolume2\\x.exe"), "C:\\x.exe");
  desktop.SetDrive('F', "\\Device\\HarddiskVolume5");
  EXPECT_EQ(facts.DevicePathToDosPath("\\Device\\HarddiskVolume5\\x.exe"), "F:\\x.exe");

  EXPECT_EQ(facts.DevicePathToDosPath("\\Device\\Mup\\server\\share\\a.exe"), "");
  // Counted after the first miss, which may read the drive table again. The second path differs in
  // file name and in the case of the device, yet must cost no further call.
  const std::int64_t calls = desktop.PortCalls();
  EXPECT_EQ(facts.DevicePathToDosPath("\\Device\\MUP\\server\\share\\b.exe"), "");
  EXPECT_EQ(desktop.PortCalls(), calls);
}

TEST_F(WindowFactsTest, ProcessPathAndName) {
  desktop.AddProcess(50, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Program Files\\Ad\\ad.exe", .CanOpen = false});
  EXPECT_EQ(facts.GetWindowProcessPath(AddAd("a")), "C:\\Ads\\adpop.exe");
  EXPECT_EQ(facts.GetWindowProcessName(AddAd("a")), "adpop.exe");
  // A process that cannot be opened and a process id this test never adds both give an empty name.
  EXPECT_EQ(facts.GetWindowProcessName(AddAd("b", {.Process = 50})), "");
  EXPECT_EQ(facts.GetWindowProcessName(AddAd("c", {.Process = 99})), "");
  // On a share or a volume without a letter: no path, but the name.
  desktop.AddProcess(51, {.ImageDevicePath = "\\Device\\Mup\\server\\share\\tools\\share.exe"});
  desktop.AddProcess(52, {.ImageDevicePath = "\\Device\\HarddiskVolume7\\mounted.exe"});
  EXPECT_EQ(facts.GetWindowProcessPath(AddAd("d", {.Process = 51})), "");
  EXPECT_EQ(facts.GetWindowProcessName(AddAd("d", {.Process = 51})), "share.exe");
  EXPECT_EQ(facts.GetWindowProcessName(AddAd("e", {.Process = 52})), "mounted.exe");
}

TEST_F(WindowFactsTest, KillWindowProcessIsQuietWhenItCannotTerminate) {
  desktop.AddProcess(51, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\svc.exe", .CanTerminate = false});
  const WindowHandle guarded = AddAd("guarded", {.Process = 51});
  facts.KillWindowProcess(guarded);
  EXPECT_TRUE(desktop.Exists(guarded));
  // The counterpart: the same call does end a process that allows it, so the quiet case above
  // cannot pass merely because nothing is ever terminated.
  facts.KillWindowProcess(AddAd("ad"));
  EXPECT_FALSE(desktop.ProcessAlive(kAdPid));
}

}  // namespace
}  // namespace quellox::testing
