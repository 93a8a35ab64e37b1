/*
 * Holds RuleMatcher to the answers of ReferenceMatchRules on random desktops, then checks a few
 * small cases by hand. RandomScene draws windows and rules from one seeded generator, and each
 * draw moves it on, so adding or reordering calls changes what a seed produces. Each test keeps
 * one matcher through its calls, so anything it carries over from one call to the next is tested
 * too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/RuleMatcher.h"

namespace quellox {
namespace {

using RuleSet = std::shared_ptr<const std::vector<TRuleInfo>>;

// Captions and rules drawn from few pieces, so that substrings, overlaps, repeated
// captions and equal process names are common.
class RandomScene {
 public:
  // The standard prescribes mt19937's output for a seed. Taking remainders avoids the distribution
  // classes, whose results may differ between libraries.
  explicit RandomScene(unsigned seed) : random_(seed) {}

  // Joins 0 to maxPieces pieces, so the text may be empty. "广" followed by "告" gives the same text
  // as the single piece "广告", and "Ad" and "AD" differ just in case.
  std::string Text(int maxPieces) {
    static const char* const kPieces[] = {"广告", "广", "告", "弹窗", "a",   "ab", "b",
                                          "Ad",   "AD", " ",  "免费", "x|y", "é"};
    std::string text;
    const int pieces = static_cast<int>(random_() % (maxPieces + 1));
    for (int i = 0; i < pieces; ++i) text += kPieces[random_() % std::size(kPieces)];
    return text;
  }
  // The list must not be empty, as its size is the divisor.
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + random_() % choices.size());
  }

  void FillDesktop(std::vector<TWinCap>& capList, std::vector<TWinCls>& clsList, int windows) {
    capList.clear();
    clsList.clear();
    for (int i = 0; i < windows; ++i) {
      const WindowHandle handle = 0x100 + i;
      std::string caption = Text(6);
      // Keeps captions in the snapshot non-empty; no piece contains "c", so such a window matches
      // no drawn caption text.
      if (caption.empty()) caption = "c";
      const std::string proc = Pick({"", "ad.exe", "AD.EXE", "pop.exe", "qq.exe"});
      capList.push_back({caption, proc, handle});
      // About one window in five gets no class entry, so the two lists do not line up by position
      // and have to be joined by handle.
      if (random_() % 5) clsList.push_back({Pick({"A", "B", "#32770"}), Pick({"1*1", "400*300", "2*2"}), proc, handle});
    }
  }

  RuleSet Rules(int count) {
    auto rules = std::make_shared<std::vector<TRuleInfo>>();
    for (int i = 0; i < count; ++i) {
      TRuleInfo rule;
      const unsigned kind = random_() % 10;
      // One in ten is empty and two in ten are "*"; the rest are drawn text, which can turn out
      // empty as well.
      rule.Caption = kind == 0 ? "" : kind <= 2 ? "*" : Text(3);
      rule.ClassName = Pick({"", "A", "B", "#32770", "a"});
      rule.SizeText = Pick({"", "1*1", "400*300", "2*2"});
      rule.ProcName = Pick({"", "ad.exe", "AD.EXE", "pop.exe", "none.exe"});
      rule.ForceTerminate = random_() % 2;
      rules->push_back(rule);
    }
    return rules;
  }

  // Long random captions, to make an automaton too big for its dense form.
  RuleSet ManyRules(int count) {
    auto rules = std::make_shared<std::vector<TRuleInfo>>();
    for (int i = 0; i < count; ++i) {
      TRuleInfo rule;
      // The number at the end keeps the caption from being empty and makes repeats rarer.
      rule.Caption = Text(8) + std::to_string(random_() % 1000);
      rules->push_back(rule);
    }
    return rules;
  }

 private:
  std::mt19937 random_;
};

TEST(RuleMatcherTest, EqualsTheReferenceWalkOnRandomDesktops) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomScene scene(seed);
    // Lives through six calls per seed: three desktops, each matched twice.
    RuleMatcher matcher;
    // Both sides of the plain-walk threshold.
    const RuleSet rules = scene.Rules(static_cast<int>(seed % 80));
    std::vector<TWinCap> capList;
    std::vector<TWinCls> clsList;
    // Several snapshots against the same compiled rules.
    for (int round = 0; round < 3; ++round) {
      // 0 to 24 windows: seeds divisible by 25 try an empty desktop, as seeds divisible by 80 try
      // an empty rule set.
      scene.FillDesktop(capList, clsList, static_cast<int>(seed % 25));
      // The same windows with new captions, then once more unchanged.
      for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_EQ(matcher.MatchRules(rules, capList, clsList), ReferenceMatchRules(*rules, capList, clsList))
            << "seed " << seed << " round " << round << " repeat " << repeat;
      }
    }
  }
}

TEST(RuleMatcherTest, EqualsTheReferenceWalkWithALargeRuleSet) {
  RandomScene scene(99);
  RuleMatcher matcher;
  // A modifiable copy, because Rules and ManyRules return pointers to const. The long captions
  // keep indexes 0 to 2999 and the mixed rules follow.
  auto many = std::make_shared<std::vector<TRuleInfo>>(*scene.ManyRules(3000));
  const RuleSet mixed = scene.Rules(500);
  many->insert(many->end(), mixed->begin(), mixed->end());
  const RuleSet rules = many;
  std::vector<TWinCap> capList;
  std::vector<TWinCls> clsList;
  for (int round = 0; round < 5; ++round) {
    // The indexes below stay in range: i * 7 reaches 133 of 300 windows, and i * 131 reaches 2489,
    // still among the long captions.
    scene.FillDesktop(capList, clsList, 300);
    // Some captions that hold the long patterns.
    for (int i = 0; i < 20; ++i) capList[i * 7].Caption += (*rules)[i * 131].Caption + "tail";
    const std::vector<MatchResult> expected = ReferenceMatchRules(*rules, capList, clsList);
    ASSERT_EQ(matcher.MatchRules(rules, capList, clsList), expected) << "round " << round;
    // Guards against an empty success, where both sides agree because hardly a rule finds
    // anything.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const MatchResult& m) { return m.Found; }), 20);
  }
}

TEST(RuleMatcherTest, FollowsARuleVectorThatWasReplaced) {
  const std::vector<TWinCap> capList{{"xx广告yy", "", 1}, {"other", "", 2}};
  RuleMatcher matcher;
  TRuleInfo ad;
  ad.Caption = "广告";
  TRuleInfo other;
  other.Caption = "other";
  const RuleSet first = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{ad});
  EXPECT_EQ(matcher.MatchRules(first, capList, {}), (std::vector<MatchResult>{{true, 1, false}}));
  // A different object, as first is still held. Results come in rule order, so "other" now answers
  // first, with window 2.
  const RuleSet second = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{other, ad});
  EXPECT_EQ(matcher.MatchRules(second, capList, {}), (std::vector<MatchResult>{{true, 2, false}, {true, 1, false}}));
  EXPECT_TRUE(matcher.MatchRules(nullptr, capList, {}).empty());
}

TEST(RuleMatcherTest, OwnTestWinsOverProcessNameOnTheSameWindow) {
  const std::vector<TWinCap> capList{{"pop", "ad.exe", 1}};
  const std::vector<TWinCls> clsList{{"A", "1*1", "ad.exe", 1}};
  TRuleInfo byCaption;
  byCaption.Caption = "pop";
  byCaption.ProcName = "ad.exe";
  byCaption.ForceTerminate = true;
  // The copy keeps ProcName and ForceTerminate, so both rules could also reach window 1 by its
  // process name. The false in third place of each result shows that the caption, or the class and
  // size, made the match.
  TRuleInfo byClass = byCaption;
  byClass.Caption = "*";
  byClass.ClassName = "A";
  byClass.SizeText = "1*1";
  const auto rules = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{byCaption, byClass});
  RuleMatcher matcher;
  EXPECT_EQ(matcher.MatchRules(rules, capList, clsList),
            (std::vector<MatchResult>{{true, 1, false}, {true, 1, false}}));
}

}  // namespace
}  // namespace quellox
