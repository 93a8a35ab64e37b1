// Months of unattended running, compressed: 100,000 check cycles with pop-ups coming
// and going. What the program keeps grows with the blocks it records and with nothing
// else; under the ASan preset LeakSanitizer also checks that nothing leaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HeapInUse.h"
#include "app/AppWorld.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr ProcessId kAppPid = 41;

// QUELLOX_LONG_RUN_CYCLES sets another length, for a longer soak by hand.
int Cycles() {
  const char* text = std::getenv("QUELLOX_LONG_RUN_CYCLES");
  return text ? std::atoi(text) : 100000;
}

TEST(LongRunTest, StateGrowsOnlyWithTheRecordedBlocks) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("160706\r\n广告||||0|0|0|0\r\nstubborn||||0|1|10|10\r\n");
  world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  world.desktop.AddProcess(kAppPid, {"\\Device\\HarddiskVolume2\\apps\\editor.exe"});
  world.Start();

  const int cycles = Cycles();
  const int warmUp = cycles / 10;
  std::size_t records = 0;
  std::size_t recordsAtWarmUp = 0;
  std::size_t heapAtWarmUp = 0;
  WindowHandle appWindow = 0;
  WindowHandle stubborn = 0;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    // An ordinary window of another program every few cycles, each with a new handle:
    // the snapshot's per-window caches must let go of the old ones.
    if (cycle % 7 == 0) {
      if (appWindow) world.desktop.Destroy(appWindow);
      appWindow = world.desktop.AddWindow({.Caption = "document " + std::to_string(cycle), .Process = kAppPid});
    }
    if (cycle % 100 == 0) {
      world.desktop.AddWindow({.Caption = "广告 " + std::to_string(cycle), .Process = kAdPid});
      ++records;
    }
    // A window that ignores every close request and goes a while later, as the requests
    // keep coming: recorded as it goes.
    if (cycle % 250 == 0) {
      stubborn = world.desktop.AddWindow({.Caption = "stubborn", .Process = kAdPid, .OnClose = CloseReaction::Ignore});
    } else if (cycle % 250 == 5 && stubborn) {
      world.desktop.Destroy(stubborn);
      ++records;
    }
    world.loop.RunFor(kCheckIntervalMs);
    // The simulator's own message history is not the program's.
    if (cycle % 1000 == 0) world.desktop.ResetCounters();
    if (cycle == warmUp) {
      heapAtWarmUp = HeapInUse();
      recordsAtWarmUp = records;
    }
  }
  const std::size_t heapAtEnd = HeapInUse();

  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_FALSE(world.frm->Cycle().Running());
  EXPECT_TRUE(world.dialogs.Shown.empty());
  EXPECT_EQ(world.frm->Rules().Count(), 2);
  EXPECT_EQ(world.frm->Log().BlockLogLines().size(), records);
  EXPECT_EQ(world.view.BlockRows.size(), records);
  SimLocale locale;
  EXPECT_EQ(DecodeBlockLog(locale, world.files.Get("拦截记录.txt").value()).size(), records);
  EXPECT_LE(world.desktop.TopLevelWindows().size(), 5u);

  // A record costs its line, its row and its bytes in the simulated file, about 300
  // bytes in all; allow 512 each and 64 KB for vectors that double. A cache that kept
  // one entry per window ever seen would add some 13,000 entries, over a megabyte.
  const std::size_t newRecords = records - recordsAtWarmUp;
  const std::size_t budget = 64 * 1024 + 512 * newRecords;
  const std::size_t growth = heapAtEnd > heapAtWarmUp ? heapAtEnd - heapAtWarmUp : 0;
  EXPECT_LE(growth, budget) << "heap grew by " << growth << " bytes over " << (cycles - warmUp) << " cycles and "
                            << newRecords << " records";
  RecordProperty("HeapGrowthBytes", std::to_string(growth));
  RecordProperty("NewRecords", std::to_string(newRecords));
}

}  // namespace
}  // namespace quellox::testing
