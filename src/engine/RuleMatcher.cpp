/*
 * Finds, for each rule, the first listed window picked out by its caption, its class and size
 * text, or its process name. Short rule lists are walked plainly, rule by rule. Longer ones are
 * compiled into numbered keys: each window list is then gone over once, noting the first index
 * where each key turns up, and each rule takes the smaller of its own index and its process index.
 * Both routes must give the same answers, so a change to a test or its precedence belongs in both.
 * What a caption contained is remembered per window between calls, until the caption or the rule
 * vector changes.
 */
#include "engine/RuleMatcher.h"

#include <algorithm>
#include <limits>

namespace quellox {
namespace {

// Up to this many rules the plain walk is faster than scanning with the compiled form
// (its cost grows with the rules, the scan's with the captions).
constexpr std::size_t kPlainWalkRules = 24;

// Larger than any list index, so a missing hit loses the <= comparison in Pick without a test of
// its own.
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

// The zero byte keeps the two parts apart: class "ab" with size "c" and class "a" with size "bc"
// get different keys.
std::string ClassKey(std::string_view className, std::string_view sizeText) {
  std::string key(className);
  key += '\0';
  key += sizeText;
  return key;
}

// A new key gets the count of keys before it, a known one keeps its number. The numbers therefore
// run from 0 without gaps and can index vectors.
std::int32_t Intern(std::unordered_map<std::string, std::int32_t>& keys, std::string key) {
  return keys.emplace(std::move(key), static_cast<std::int32_t>(keys.size())).first->second;
}

// The earlier of a hit by the rule's own test and a hit by process name; on the same
// entry the own test wins.
template <typename List>
MatchResult Pick(const List& list, std::int32_t ownHit, std::int32_t procHit) {
  if (ownHit == kNone && procHit == kNone) return {};
  // With own hit 2 and process hit 5, entry 2 is taken and Terminate stays false; with 5 and 2 it
  // is entry 2 again, but with Terminate set.
  if (ownHit <= procHit) return {true, list[ownHit].Handle, false};
  return {true, list[procHit].Handle, true};
}

}  // namespace

// An empty caption would be found in every entry, so callers sort such rules out first. An empty
// procName switches the process test off; otherwise it would equal the name of an entry that has
// none.
MatchResult ReferenceMatchByCaption(const std::vector<TWinCap>& capList, std::string_view caption,
                                    std::string_view procName) {
  for (const TWinCap& entry : capList) {
    if (entry.Caption.find(caption) != std::string::npos) return {true, entry.Handle, false};
    if (!procName.empty() && entry.ProcName == procName) return {true, entry.Handle, true};
  }
  return {};
}

MatchResult ReferenceMatchByClass(const std::vector<TWinCls>& clsList, std::string_view className,
                                  std::string_view sizeText, std::string_view procName) {
  for (const TWinCls& entry : clsList) {
    if (entry.ClassName == className && entry.SizeText == sizeText) return {true, entry.Handle, false};
    if (!procName.empty() && entry.ProcName == procName) return {true, entry.Handle, true};
  }
  return {};
}

std::vector<MatchResult> ReferenceMatchRules(const std::vector<TRuleInfo>& rules, const std::vector<TWinCap>& capList,
                                             const std::vector<TWinCls>& clsList) {
  // Sized up front so that a skipped rule keeps a not-found result in its own place and the
  // indexes stay in step with the rules.
  std::vector<MatchResult> results(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const TRuleInfo& rule = rules[i];
    if (rule.Caption.empty()) continue;
    const std::string_view procName = rule.ForceTerminate ? std::string_view(rule.ProcName) : std::string_view();
    results[i] = rule.Caption == "*" ? ReferenceMatchByClass(clsList, rule.ClassName, rule.SizeText, procName)
                                     : ReferenceMatchByCaption(capList, rule.Caption, procName);
  }
  return results;
}

namespace {

// The windows the rule names, in list order, each offered to found until it says stop.
template <typename Found>
void WalkRule(const TRuleInfo& rule, const std::vector<TWinCap>& capList, const std::vector<TWinCls>& clsList,
              Found&& found) {
  if (rule.Caption.empty()) return;
  const std::string_view procName = rule.ForceTerminate ? std::string_view(rule.ProcName) : std::string_view();
  if (rule.Caption == "*") {
    for (const TWinCls& entry : clsList) {
      // The process test is only the else branch, so an entry that passes both is offered once, as
      // an own hit with Terminate false.
      if (entry.ClassName == rule.ClassName && entry.SizeText == rule.SizeText) {
        if (found(MatchResult{true, entry.Handle, false})) return;
      } else if (!procName.empty() && entry.ProcName == procName) {
        if (found(MatchResult{true, entry.Handle, true})) return;
      }
    }
    return;
  }
  for (const TWinCap& entry : capList) {
    if (entry.Caption.find(rule.Caption) != std::string::npos) {
      if (found(MatchResult{true, entry.Handle, false})) return;
    } else if (!procName.empty() && entry.ProcName == procName) {
      if (found(MatchResult{true, entry.Handle, true})) return;
    }
  }
}

}  // namespace

// When skip turns down every match, the result is the default one, with Found false.
MatchResult ReferenceMatchRule(const TRuleInfo& rule, const std::vector<TWinCap>& capList,
                               const std::vector<TWinCls>& clsList, const std::function<bool(WindowHandle)>& skip) {
  MatchResult first;
  WalkRule(rule, capList, clsList, [&](const MatchResult& match) {
    if (skip(match.Handle)) return false;
    first = match;
    return true;
  });
  return first;
}

std::vector<MatchResult> ReferenceMatchAll(const TRuleInfo& rule, const std::vector<TWinCap>& capList,
                                           const std::vector<TWinCls>& clsList) {
  std::vector<MatchResult> all;
  WalkRule(rule, capList, clsList, [&](const MatchResult& match) {
    all.push_back(match);
    return false;
  });
  return all;
}

bool WindowFitsRule(WindowFacts& facts, const TRuleInfo& rule, WindowHandle window) {
  // Such a rule has had its class and size compared in the list walk already; there the caption is
  // only a marker.
  if (rule.Caption == "*") return true;
  if (!rule.ClassName.empty() && facts.GetWindowClass(window) != rule.ClassName) return false;
  return rule.SizeText.empty() || facts.SizeMatches(window, rule.SizeText);
}

void RuleMatcher::Compile(const std::shared_ptr<const std::vector<TRuleInfo>>& rules) {
  // Holding the pointer keeps the vector alive, so its address cannot come back for another list
  // and pass for this one in Stale.
  compiledFor_ = rules;
  compiled_.clear();
  classKeys_.clear();
  procKeys_.clear();
  // The memos hold pattern numbers, which mean nothing once the patterns are numbered anew.
  memos_.clear();
  sizeClasses_.clear();
  byProcess_ = false;
  if (rules) {
    // Gathered before the plain-walk return below, because SizeClasses and MatchesByProcess answer
    // from these for short rule lists too.
    for (const TRuleInfo& rule : *rules) {
      if (rule.Caption == "*") sizeClasses_.insert(rule.ClassName);
      if (!rule.Caption.empty() && rule.ForceTerminate && !rule.ProcName.empty()) byProcess_ = true;
    }
  }
  plainWalk_ = !rules || rules->size() <= kPlainWalkRules;
  if (plainWalk_) {
    captions_ = CaptionAutomaton();
    captionCount_ = 0;
    return;
  }
  std::unordered_map<std::string, std::int32_t> captionKeys;
  compiled_.resize(rules->size());
  for (std::size_t i = 0; i < rules->size(); ++i) {
    const TRuleInfo& rule = (*rules)[i];
    // Its Key stays -1, which MatchRules reads as a rule that finds nothing.
    if (rule.Caption.empty()) continue;
    CompiledRule& out = compiled_[i];
    out.ByClass = rule.Caption == "*";
    out.Key =
        out.ByClass ? Intern(classKeys_, ClassKey(rule.ClassName, rule.SizeText)) : Intern(captionKeys, rule.Caption);
    if (rule.ForceTerminate && !rule.ProcName.empty()) out.ProcKey = Intern(procKeys_, rule.ProcName);
  }
  std::vector<std::string> patterns(captionKeys.size());
  // A pattern's place in this list must be its interned number: the scan's reports index
  // patternStamp_ and firstCaption_, and rules look up the latter by Key.
  for (auto& [caption, key] : captionKeys) patterns[key] = caption;
  captionCount_ = static_cast<std::int32_t>(patterns.size());
  captions_ = CaptionAutomaton(patterns);
  patternStamp_.assign(patterns.size(), 0);
}

const ClassNameSet& RuleMatcher::SizeClasses(const std::shared_ptr<const std::vector<TRuleInfo>>& rules) {
  if (Stale(rules)) Compile(rules);
  return sizeClasses_;
}

bool RuleMatcher::MatchesByProcess(const std::shared_ptr<const std::vector<TRuleInfo>>& rules) {
  if (Stale(rules)) Compile(rules);
  return byProcess_;
}

const std::vector<std::int32_t>& RuleMatcher::PatternsIn(const TWinCap& entry) {
  const auto [found, added] = memos_.try_emplace(entry.Handle);
  CaptionMemo& memo = found->second;
  if (added || memo.Caption != entry.Caption) {
    memo.Caption = entry.Caption;
    memo.Patterns.clear();
    // Raising the number makes all earlier stamps out of date at once, so nothing needs clearing.
    // It starts at 1, which no fresh stamp of 0 equals.
    const std::uint64_t scan = ++scans_;
    captions_.Scan(entry.Caption, [&](std::int32_t pattern) {
      // A pattern that occurs twice in one caption is reported twice but noted once.
      if (patternStamp_[pattern] == scan) return;
      patternStamp_[pattern] = scan;
      memo.Patterns.push_back(pattern);
    });
  }
  // Counted once per cycle even if the window is listed twice, so that the count can be compared
  // with the number of memos.
  if (memo.Seen != cycle_) {
    memo.Seen = cycle_;
    ++seenThisCycle_;
  }
  return memo.Patterns;
}

// The returned reference is to results_, which the next call overwrites.
const std::vector<MatchResult>& RuleMatcher::MatchRules(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                                                        const std::vector<TWinCap>& capList,
                                                        const std::vector<TWinCls>& clsList, MatchScope scope) {
  if (Stale(rules)) Compile(rules);
  if (plainWalk_) {
    results_ = rules ? ReferenceMatchRules(*rules, capList, clsList) : std::vector<MatchResult>();
    return results_;
  }

  firstCaption_.assign(captionCount_, kNone);
  firstClass_.assign(classKeys_.size(), kNone);
  firstProcInCap_.assign(procKeys_.size(), kNone);
  firstProcInCls_.assign(procKeys_.size(), kNone);
  ++cycle_;
  seenThisCycle_ = 0;
  for (std::size_t i = 0; i < capList.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    for (const std::int32_t pattern : PatternsIn(capList[i])) {
      // The list is walked from the front, so the first index written is the lowest and later ones
      // must not replace it.
      if (firstCaption_[pattern] == kNone) firstCaption_[pattern] = index;
    }
    if (!procKeys_.empty()) {
      const auto proc = procKeys_.find(capList[i].ProcName);
      if (proc != procKeys_.end() && firstProcInCap_[proc->second] == kNone) firstProcInCap_[proc->second] = index;
    }
  }
  // Windows that have gone take their memos with them.
  if (scope == MatchScope::Desktop && memos_.size() > seenThisCycle_) {
    // With 50 memos and 48 seen this cycle, two are left over and go here; with equal numbers the
    // sweep is not needed.
    std::erase_if(memos_, [this](const auto& entry) { return entry.second.Seen != cycle_; });
  }
  std::string& key = key_;
  for (std::size_t i = 0; i < clsList.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (!classKeys_.empty()) {
      // Must be built exactly as ClassKey builds it, or no lookup succeeds. The member string is
      // reused so that its buffer serves window after window.
      key = clsList[i].ClassName;
      key += '\0';
      key += clsList[i].SizeText;
      const auto found = classKeys_.find(key);
      if (found != classKeys_.end() && firstClass_[found->second] == kNone) firstClass_[found->second] = index;
    }
    if (!procKeys_.empty()) {
      const auto proc = procKeys_.find(clsList[i].ProcName);
      if (proc != procKeys_.end() && firstProcInCls_[proc->second] == kNone) firstProcInCls_[proc->second] = index;
    }
  }

  results_.assign(compiled_.size(), MatchResult{});
  for (std::size_t i = 0; i < compiled_.size(); ++i) {
    const CompiledRule& rule = compiled_[i];
    if (rule.Key < 0) continue;
    if (rule.ByClass) {
      // The process index has to come from the same list as the own hit, since positions in
      // clsList and capList are not comparable. That is why process hits are kept once per list.
      results_[i] = Pick(clsList, firstClass_[rule.Key], rule.ProcKey < 0 ? kNone : firstProcInCls_[rule.ProcKey]);
    } else {
      results_[i] = Pick(capList, firstCaption_[rule.Key], rule.ProcKey < 0 ? kNone : firstProcInCap_[rule.ProcKey]);
    }
  }
  return results_;
}

}  // namespace quellox
