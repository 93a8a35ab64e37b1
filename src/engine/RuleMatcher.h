// Which window each rule finds in a snapshot: the compiled matcher and the plain walk it must equal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/CaptionAutomaton.h"
#include "engine/Snapshot.h"
#include "rules/TRuleInfo.h"

namespace quellox {

struct MatchResult {
  bool Found = false;
  WindowHandle Handle = 0;
  bool Terminate = false;  // found through the process name
  friend bool operator==(const MatchResult&, const MatchResult&) = default;
};

// The first entry whose caption contains caption (case-sensitive), or else whose
// process name equals procName; the first entry meeting either test wins.
MatchResult ReferenceMatchByCaption(const std::vector<TWinCap>& capList, std::string_view caption,
                                    std::string_view procName);
// The first entry with this class and size text, or else with procName.
MatchResult ReferenceMatchByClass(const std::vector<TWinCls>& clsList, std::string_view className,
                                  std::string_view sizeText, std::string_view procName);
// Every rule in turn through the two walks above; a rule with an empty caption finds nothing,
// and the process name counts only with ForceTerminate.
std::vector<MatchResult> ReferenceMatchRules(const std::vector<TRuleInfo>& rules, const std::vector<TWinCap>& capList,
                                             const std::vector<TWinCls>& clsList);

// One rule as ReferenceMatchRules walks it, passing over the windows that skip names.
MatchResult ReferenceMatchRule(const TRuleInfo& rule, const std::vector<TWinCap>& capList,
                               const std::vector<TWinCls>& clsList, const std::function<bool(WindowHandle)>& skip);

// Every window the rule names, topmost first: those a cycle would get rid of one after
// another, the first of them on the next cycle.
std::vector<MatchResult> ReferenceMatchAll(const TRuleInfo& rule, const std::vector<TWinCap>& capList,
                                           const std::vector<TWinCls>& clsList);

// What a caption rule asks of its window beyond the caption: the class and the size it
// names, when it names them.
bool WindowFitsRule(WindowFacts& facts, const TRuleInfo& rule, WindowHandle window);

// Desktop: the lists hold every window, and what is known of windows not in them is let go.
// Part: they hold some windows only (those that events named); the rest is kept.
enum class MatchScope { Desktop, Part };

class RuleMatcher {
 public:
  // The same results as ReferenceMatchRules, indexed like the rules. The compiled form is
  // kept for as long as the same rule vector comes back.
  const std::vector<MatchResult>& MatchRules(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                                             const std::vector<TWinCap>& capList, const std::vector<TWinCls>& clsList,
                                             MatchScope scope = MatchScope::Desktop);
  // The class names of the rules that match by class and size: only windows of these
  // classes need their size read.
  const ClassNameSet& SizeClasses(const std::shared_ptr<const std::vector<TRuleInfo>>& rules);
  // Whether any rule matches by process name (one that ends the process): only then do
  // the lists need every window's process name.
  bool MatchesByProcess(const std::shared_ptr<const std::vector<TRuleInfo>>& rules);

 private:
  struct CompiledRule {
    bool ByClass = false;
    std::int32_t Key = -1;      // caption pattern, or class-and-size key
    std::int32_t ProcKey = -1;  // process name, -1 when the rule has none
  };

  // The caption patterns found in one window's caption, kept while its caption stays the
  // same: most captions do not change between two cycles.
  struct CaptionMemo {
    std::string Caption;
    std::vector<std::int32_t> Patterns;  // each once
    std::uint64_t Seen = 0;
  };

  void Compile(const std::shared_ptr<const std::vector<TRuleInfo>>& rules);
  bool Stale(const std::shared_ptr<const std::vector<TRuleInfo>>& rules) const {
    return rules != compiledFor_ || !compiledFor_;
  }
  const std::vector<std::int32_t>& PatternsIn(const TWinCap& entry);

  std::shared_ptr<const std::vector<TRuleInfo>> compiledFor_;
  bool plainWalk_ = true;
  std::vector<CompiledRule> compiled_;  // one per rule; Key -1: the rule finds nothing
  CaptionAutomaton captions_;
  std::unordered_map<std::string, std::int32_t> classKeys_;  // class + '\0' + size
  std::unordered_map<std::string, std::int32_t> procKeys_;
  std::int32_t captionCount_ = 0;
  ClassNameSet sizeClasses_;
  bool byProcess_ = false;

  std::unordered_map<WindowHandle, CaptionMemo> memos_;
  std::uint64_t cycle_ = 0;
  std::size_t seenThisCycle_ = 0;
  std::vector<std::uint64_t> patternStamp_;  // per pattern: the last scan that reported it
  std::uint64_t scans_ = 0;

  // Per cycle: the first CapList / ClsList index at which each key is met.
  std::vector<std::int32_t> firstCaption_;
  std::vector<std::int32_t> firstClass_;
  std::vector<std::int32_t> firstProcInCap_;
  std::vector<std::int32_t> firstProcInCls_;
  std::vector<MatchResult> results_;
  std::string key_;
};

}  // namespace quellox
