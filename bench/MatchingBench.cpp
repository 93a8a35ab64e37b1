// One cycle's matching over 500 windows, the compiled matcher against the plain walk: on a steady
// desktop (the captions of the cycle before) and on one whose windows are all new.
#include <memory>
#include <random>

#include "RatioReporter.h"
#include "engine/RuleMatcher.h"
#include "platform/sim/SimDesktop.h"

namespace quellox::bench {
namespace {

const char* const kHanzi[] = {"广", "告", "免", "费", "游", "戏", "新", "闻", "视", "频", "下", "载", "热", "门",
                              "推", "荐", "中", "奖", "领", "取", "红", "包", "网", "页", "弹", "窗", "资", "讯",
                              "天", "气", "股", "票", "购", "物", "商", "城", "直", "播", "音", "乐", "小", "说",
                              "阅", "读", "安", "全", "助", "手", "升", "级", "提", "示", "消", "息", "通", "知"};
const char* const kWords[] = {"Player", "Update", "Online", "Game",  "News",  "Music", "Video", "Tool",
                              "Center", "Setup",  "Pro",    "Lite",  " ",     "-",     "2016",  "QQ",
                              "Box",    "Live",   "Cloud",  "Share", "Flash", "Mini",  "Win",   "Pop"};

// 500 windows and a set of rules that match none of them. A window has the same index and handle
// in capList and clsList. The seed is fixed, so benchmarks with equal rule counts work on equal
// data.
class Scene {
 public:
  explicit Scene(int ruleCount) : random_(2016) {
    for (int i = 0; i < 500; ++i) {
      const WindowHandle handle = 0x1000 + i;
      const std::string proc = "app" + std::to_string(i % 60) + ".exe";
      // Asks for 20 to 80 characters. All windows are drawn before the first rule, so they are the
      // same for every ruleCount.
      capList.push_back({Text(20 + static_cast<int>(random_() % 61)), proc, handle});
      clsList.push_back({"Class" + std::to_string(i % 40),
                         std::to_string(200 + i % 7) + "*" + std::to_string(150 + i % 5), proc, handle});
    }
    auto list = std::make_shared<std::vector<TRuleInfo>>();
    while (static_cast<int>(list->size()) < ruleCount) {
      TRuleInfo rule;
      // Kinds 0 and 1 give a rule by class and size, 2 to 18 one by caption alone, and 19 a
      // caption rule that also names a process.
      const unsigned kind = random_() % 20;
      if (kind < 2) {
        rule.Caption = "*";
        rule.ClassName = "AdClass" + std::to_string(random_() % 100);
        // At least 300*200, while the largest window is 206*154, and no window class starts with
        // AdClass.
        rule.SizeText = std::to_string(300 + random_() % 200) + "*" + std::to_string(200 + random_() % 100);
      } else {
        rule.Caption = Text(3 + static_cast<int>(random_() % 8));
      }
      if (kind == 19) {
        rule.ProcName = "adware" + std::to_string(random_() % 50) + ".exe";
        rule.ForceTerminate = true;
      }
      // The measured cycle is one without a match: every rule is tried against every window.
      const std::vector<TRuleInfo> one{rule};
      // A rule that finds a window is dropped and the loop draws another, so the list still
      // reaches ruleCount.
      if (!ReferenceMatchRules(one, capList, clsList)[0].Found) list->push_back(rule);
    }
    rules = list;
  }

  std::vector<TWinCap> capList;
  std::vector<TWinCls> clsList;
  std::shared_ptr<const std::vector<TRuleInfo>> rules;

 private:
  // About length characters, Chinese and Latin mixed.
  std::string Text(int length) {
    std::string text;
    int chars = 0;
    while (chars < length) {
      if (random_() % 3) {
        text += kHanzi[random_() % std::size(kHanzi)];
        ++chars;
      } else {
        const std::string word = kWords[random_() % std::size(kWords)];
        text += word;
        // The words are ASCII, so bytes are characters here. The last word may overshoot: at 19 of
        // 20, "Player" ends the text at 25.
        chars += static_cast<int>(word.size());
      }
    }
    return text;
  }

  std::mt19937 random_;
};

void BM_ReferenceMatch(benchmark::State& state) {
  const Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceMatchRules(*scene.rules, scene.capList, scene.clsList));
  }
}

void BM_CompiledMatch(benchmark::State& state) {
  const Scene scene(static_cast<int>(state.range(0)));
  RuleMatcher matcher;
  // Left out of the timing, this call also shows the matcher the windows once, so the loop begins
  // on a steady desktop.
  matcher.MatchRules(scene.rules, scene.capList, scene.clsList);  // compiled once per rule set
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.MatchRules(scene.rules, scene.capList, scene.clsList).data());
  }
}

// Every cycle meets windows it has not seen: no caption is known from the cycle before.
void BM_CompiledMatchNewWindows(benchmark::State& state) {
  const Scene scene(static_cast<int>(state.range(0)));
  std::vector<TWinCap> otherCapList = scene.capList;
  std::vector<TWinCls> otherClsList = scene.clsList;
  // Handles 0x1000 to 0x11F3 become 0x101000 to 0x1011F3: the two sets share none, while the texts
  // stay the same.
  for (TWinCap& entry : otherCapList) entry.Handle += 0x100000;
  for (TWinCls& entry : otherClsList) entry.Handle += 0x100000;
  RuleMatcher matcher;
  matcher.MatchRules(scene.rules, scene.capList, scene.clsList);
  bool other = false;
  for (auto _ : state) {
    // The untimed call used the scene's own handles, so the first pass must take the shifted ones;
    // after that the sets alternate.
    other = !other;
    benchmark::DoNotOptimize(
        matcher.MatchRules(scene.rules, other ? otherCapList : scene.capList, other ? otherClsList : scene.clsList)
            .data());
  }
}

void BM_CompileRules(benchmark::State& state) {
  const Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new matcher has nothing compiled yet, so each pass times compiling plus one match over the
    // windows, not compiling alone.
    RuleMatcher matcher;
    benchmark::DoNotOptimize(matcher.MatchRules(scene.rules, scene.capList, scene.clsList).data());
  }
}

// The argument is the rule count and becomes part of the run name, as in BM_ReferenceMatch/2000.
BENCHMARK(BM_ReferenceMatch)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompiledMatch)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompiledMatchNewWindows)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileRules)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellox::bench

int main(int argc, char** argv) {
  // Reference time over compiled time: above 1 the compiled matcher is faster. A name that differs
  // from its run name drops the ratio without a message.
  return quellox::bench::RunWithRatios(
      argc, argv,
      {{"matching_500_windows_2000_rules", "BM_ReferenceMatch/2000", "BM_CompiledMatch/2000"},
       {"matching_500_windows_10_rules", "BM_ReferenceMatch/10", "BM_CompiledMatch/10"},
       {"matching_500_new_windows_2000_rules", "BM_ReferenceMatch/2000", "BM_CompiledMatchNewWindows/2000"},
       {"matching_500_new_windows_10_rules", "BM_ReferenceMatch/10", "BM_CompiledMatchNewWindows/10"}});
}
