// From a closed pop-up to its line in the block log, its rule beside it and the rule's
// count, as the user finds them after a restart: whatever the caption holds, whenever the
// window goes, whatever the files went through.
#include <gtest/gtest.h>

#include <functional>

#include "AppWorld.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr int kRuleColumn = 4;   // the block list's 拦截规则
constexpr int kCountColumn = 6;  // the rule list's 拦截次数
const char* const kLog = "拦截记录.txt";
const char* const kSideFile = "拦截记录规则.txt";

struct RecordPathCase {
  const char* Name;
  std::function<void(AppWorld&)> Before;  // the files before the start
  std::function<void(AppWorld&)> Play;    // what happens while the program runs
  std::vector<std::string> Captions;      // the block list's captions after a restart
  std::vector<std::string> RuleColumn;    // and its 拦截规则 column
  std::string Count;                      // the rule's 拦截次数 after the restart
  friend void PrintTo(const RecordPathCase& c, std::ostream* os) { *os << c.Name; }
};

WindowHandle ShowAd(AppWorld& world, std::string caption, SimWindowOptions options = {}) {
  options.Caption = std::move(caption);
  options.Process = kAdPid;
  options.Shape = {};
  return world.desktop.AddWindow(options);
}

const RecordPathCase kCases[] = {
    // A break in the caption would split the record, and credit every later block to the
    // line before it.
    {"LineBreakInCaption",
     nullptr,
     [](AppWorld& world) {
       ShowAd(world, "广告\r\n第二行");
       world.loop.RunFor(400);
       ShowAd(world, "广告 二");
       world.loop.RunFor(400);
     },
     {"old", "广告  第二行", "广告 二"},
     {"", "公共 1", "公共 1"},
     "2"},
    // The log is held by another program for a moment: the block reaches the file with the
    // next one, and its rule and count with it.
    {"WriteFailedThenRecovered",
     nullptr,
     [](AppWorld& world) {
       world.files.Lock(kLog);
       ShowAd(world, "广告 一");
       world.loop.RunFor(400);
       world.files.Unlock(kLog);
       ShowAd(world, "广告 二");
       world.loop.RunFor(400);
     },
     {"old", "广告 一", "广告 二"},
     {"", "公共 1", "公共 1"},
     "2"},
    // The side file's last line was cut (a write that did not finish): the next entry
    // starts a line of its own.
    {"SideFileCut",
     [](AppWorld& world) { world.files.Put(kSideFile, "0 P 1 0123456789abcdef 0bad"); },
     [](AppWorld& world) {
       ShowAd(world, "广告 一");
       world.loop.RunFor(400);
     },
     {"old", "广告 一"},
     {"", "公共 1"},
     "1"},
    // The program answers the close request after 200 ms and its window goes 30 ms later.
    {"AnsweredLateClose",
     nullptr,
     [](AppWorld& world) {
       ShowAd(world, "广告 慢", {.CloseDelayMs = 30, .AnswerDelayMs = 200});
       world.loop.RunFor(400);
     },
     {"old", "广告 慢"},
     {"", "公共 1"},
     "1"},
    // Answered at once, gone two seconds later (an animation, a question of its own).
    {"AnsweredCloseGoesLater",
     nullptr,
     [](AppWorld& world) {
       ShowAd(world, "广告 慢", {.CloseDelayMs = 2000});
       world.loop.RunFor(3000);
     },
     {"old", "广告 慢"},
     {"", "公共 1"},
     "1"},
    // Too busy to answer; the program gets to the request 3.5 s later.
    {"TimedOutCloseWithinFiveSeconds",
     nullptr,
     [](AppWorld& world) {
       ShowAd(world, "广告 忙", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 3500});
       world.loop.RunFor(5000);
     },
     {"old", "广告 忙"},
     {"", "公共 1"},
     "1"},
    // The user switches blocking off right after the request; the window still goes within
    // the five seconds, and that block is ours.
    {"TimedOutCloseGoesWhileBlockingIsOff",
     nullptr,
     [](AppWorld& world) {
       ShowAd(world, "广告 忙", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 3500});
       world.loop.RunFor(400);
       world.frm->Command(MainCommand::btnAutoBlockOnClick);  // shown while blocking is on: switches it off
       world.loop.RunFor(10000);
       EXPECT_FALSE(world.view.IsCheckTimerEnabled());
     },
     {"old", "广告 忙"},
     {"", "公共 1"},
     "1"},
    // Blocking off, and the user ends the program a minute later: not our block, not even
    // once blocking is on again.
    {"TimedOutCloseAfterAMinute",
     nullptr,
     [](AppWorld& world) {
       const WindowHandle ad = ShowAd(world, "广告 挂", {.OnClose = CloseReaction::Hang});
       world.loop.RunFor(400);
       world.frm->Command(MainCommand::btnAutoBlockOnClick);  // shown while blocking is on: switches it off
       world.loop.RunFor(60000);
       world.desktop.Destroy(ad);
       world.frm->Command(MainCommand::btnAutoBlockOffClick);
       world.loop.RunFor(2000);
     },
     {"old"},
     {""},
     "0"},
};

class RecordPathTable : public ::testing::TestWithParam<RecordPathCase> {
 protected:
  void SetUp() override {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\adpop.exe"});
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\n");
  }
  AppWorld world;
};

TEST_P(RecordPathTable, EveryBlockIsLoggedOnceWithItsRuleAndCount) {
  const RecordPathCase& c = GetParam();
  world.files.Put(kLog, "old|old.exe|2016/7/6\r\n");
  if (c.Before) c.Before(world);
  world.Start();
  c.Play(world);
  world.frm.reset();
  world.Start();

  std::vector<std::string> captions;
  std::vector<std::string> rules;
  for (const SimBlockRow& row : world.view.BlockRows) captions.push_back(row.Caption);
  for (std::size_t i = 0; i < world.view.BlockRows.size(); ++i) {
    rules.push_back(world.view.Cell(MainList::lvBlockList, static_cast<int>(i), kRuleColumn));
  }
  EXPECT_EQ(captions, c.Captions);
  EXPECT_EQ(rules, c.RuleColumn);
  EXPECT_EQ(world.view.Cell(MainList::lvData, 0, kCountColumn), c.Count);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordPathTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
