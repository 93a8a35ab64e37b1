// The listing of the desktop's top-level windows on the simulator playing Windows and Wine:
// Wine's one-request shortcut must never cost a window on Windows, where GW_HWNDLAST from
// a topmost window stops at the last topmost one.
#include <gtest/gtest.h>

#include <vector>

#include "engine/TopLevelListing.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimTopLevelLister.h"

namespace quellox::testing {
namespace {

struct ListingCase {
  const char* Name;
  SimSystem System;
  bool Shortcut;
  std::size_t Topmost;    // how many of the windows are topmost, from the top
  bool FullListingTaken;  // EnumWindows had to be asked
};

class TopLevelListingTable : public ::testing::TestWithParam<ListingCase> {
 protected:
  SimEventLoop loop;
  SimDesktop desktop{loop};
};

TEST_P(TopLevelListingTable, EveryTopLevelWindowIsListedInZOrder) {
  const ListingCase& c = GetParam();
  std::vector<WindowHandle> expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.begin(), desktop.AddWindow({.Caption = "w"}));
  SimTopLevelLister lister(desktop, c.System, c.Topmost, {0x90001, 0x90002});
  EXPECT_EQ(ListTopLevelWindows(lister, c.Shortcut), expected);
  EXPECT_EQ(lister.FullListings() != 0, c.FullListingTaken);
}

INSTANTIATE_TEST_SUITE_P(Systems, TopLevelListingTable,
                         ::testing::Values(ListingCase{"WindowsChosen", SimSystem::Windows, false, 2, true},
                                           ListingCase{"WindowsForcedTopmostFirst", SimSystem::Windows, true, 2, true},
                                           ListingCase{"WindowsForcedAllTopmost", SimSystem::Windows, true, 5, false},
                                           ListingCase{"WindowsForcedNoTopmost", SimSystem::Windows, true, 0, false},
                                           ListingCase{"WineChosenTopmostFirst", SimSystem::Wine, true, 2, false},
                                           ListingCase{"WineChosenNoTopmost", SimSystem::Wine, true, 0, false},
                                           ListingCase{"WineWithoutShortcut", SimSystem::Wine, false, 2, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A lister whose answers a test sets: the desktop changed between the two requests.
class ChangingLister final : public TopLevelLister {
 public:
  std::vector<WindowHandle> DesktopWindows() override { return Listed; }
  WindowHandle LastSibling(WindowHandle) override { return Last; }
  bool IsDesktopChild(WindowHandle window) override { return window < 90; }
  std::vector<WindowHandle> AllTopLevel() override { return Full; }
  std::vector<WindowHandle> Listed;
  WindowHandle Last = 0;
  std::vector<WindowHandle> Full{1, 2, 3};
};

TEST(TopLevelListingTest, ACutWhoseBottomWindowIsNotListedFallsBackToTheFullListing) {
  ChangingLister lister;
  lister.Listed = {11, 12, 91};
  lister.Last = 14;
  EXPECT_EQ(ListTopLevelWindows(lister, true), lister.Full);
  lister.Last = 0;
  EXPECT_EQ(ListTopLevelWindows(lister, true), lister.Full);
  lister.Listed = {11, 12, 13, 91, 92};
  lister.Last = 13;
  EXPECT_EQ(ListTopLevelWindows(lister, true), (std::vector<WindowHandle>{11, 12, 13}));
  lister.Listed = {};
  EXPECT_EQ(ListTopLevelWindows(lister, true), lister.Full);
}

}  // namespace
}  // namespace quellox::testing
