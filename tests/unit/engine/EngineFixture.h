// A small desktop with an ad process, our own process and the engine wired to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/CheckCycle.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"

namespace quellox::testing {

inline constexpr ProcessId kAdPid = 40;
inline constexpr ProcessId kOtherPid = 41;
inline constexpr ProcessId kOwnPid = 7;

struct Record {
  std::string Caption;
  std::string ProcessName;
  friend bool operator==(const Record&, const Record&) = default;
};

class RecordingRecorder : public BlockRecorder {
 public:
  bool RecordBlock(const std::string& caption, const std::string& processFileName, const TRuleInfo& rule,
                   std::size_t index) override {
    if (Fail) return false;
    Records.push_back({caption, processFileName});
    RuleIndexes.push_back(index);
    RuleCaptions.push_back(rule.Caption);
    return true;
  }
  std::vector<Record> Records;
  std::vector<std::size_t> RuleIndexes;   // which rule made each record
  std::vector<std::string> RuleCaptions;  // and that rule's caption
  bool Fail = false;
};

inline TRuleInfo CaptionRule(std::string caption) {
  TRuleInfo rule;
  rule.Caption = std::move(caption);
  return rule;
}

// A caption rule that clicks 20 px in from the right edge and 10 px below the top, where
// the tests' stubborn windows keep the spot that closes them.
inline TRuleInfo ClickRule(std::string caption) {
  TRuleInfo rule = CaptionRule(std::move(caption));
  rule.MouseClk = true;
  rule.OffsetX = 20;
  rule.OffsetY = 10;
  return rule;
}

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    desktop.SetDrive('C', "\\Device\\HarddiskVolume2");
    desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\adpop.exe"});
    desktop.AddProcess(kOtherPid, {"\\Device\\HarddiskVolume2\\Tools\\notepad.exe"});
    desktop.AddProcess(kOwnPid, {"\\Device\\HarddiskVolume2\\Quellox\\Quellox.exe"});
    context.MainWindow = desktop.AddWindow({.Caption = "Quellox v3.0", .ClassName = "TFrmQuellox", .Process = kOwnPid});
    context.EditorWindow =
        desktop.AddWindow({.Caption = "添加规则", .ClassName = "TFrmNewItem", .Visible = false, .Process = kOwnPid});
    context.OwnProcessId = kOwnPid;
  }

  // An ad window on top of everything, 400*300 at (100,100).
  WindowHandle AddAd(std::string caption, SimWindowOptions options = {}) {
    options.Caption = std::move(caption);
    if (options.Process == 0) options.Process = kAdPid;
    return desktop.AddWindow(options);
  }

  CycleResult Run(std::vector<TRuleInfo> ruleList) {
    rules = std::make_shared<const std::vector<TRuleInfo>>(std::move(ruleList));
    return cycle.CheckPopups(rules, context);
  }
  CycleResult RunAgain() { return cycle.CheckPopups(rules, context); }

  SimEventLoop loop;
  SimDesktop desktop{loop};
  WindowFacts facts{desktop};
  WindowSnapshot snapshot{desktop, facts};
  RecordingRecorder recorder;
  CheckCycle cycle{desktop, loop, facts, snapshot, recorder};
  CheckContext context;
  std::shared_ptr<const std::vector<TRuleInfo>> rules;
};

}  // namespace quellox::testing
