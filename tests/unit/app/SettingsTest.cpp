// The program's settings as one table of values, and the switches that show their state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppWorld.h"
#include "app/Settings.h"
#include "platform/sim/SimRegistry.h"
#include "system/AutoStart.h"
#include "system/RegValueForms.h"
#include "system/TRegSoftInfo.h"

namespace quellox::testing {
namespace {

struct SettingsStore {
  SimRegistry registry;
  TRegSoftInfo store{registry, RegRoot::CurrentUser, kSettingsKey};
  std::optional<RegValue> Get(const char* name) const {
    return registry.GetRaw(RegRoot::CurrentUser, kSettingsKey, name);
  }
};

Settings AllChanged() {
  Settings settings = DefaultSettings();
  settings.FirstTimeRun = !settings.FirstTimeRun;
  settings.BalloonShown = !settings.BalloonShown;
  settings.DiagnosticLog = !settings.DiagnosticLog;
  settings.CheckIntervalMs = 5000;
  settings.WindowEvents = !settings.WindowEvents;
  return settings;
}

TEST(SettingsTest, DefaultsAreTheProgramsFirstStart) {
  const Settings defaults = DefaultSettings();
  EXPECT_TRUE(defaults.FirstTimeRun);
  EXPECT_FALSE(defaults.BalloonShown);
  EXPECT_FALSE(defaults.DiagnosticLog);
  EXPECT_EQ(defaults.CheckIntervalMs, kCheckIntervalMs);
  EXPECT_TRUE(defaults.WindowEvents);
}

TEST(SettingsTest, WhatIsSavedLoadsBackAndOnlyChangedValuesAreWritten) {
  SettingsStore s;
  SaveSettings(s.store, DefaultSettings(), DefaultSettings());
  for (const SettingRow& row : SettingRows()) EXPECT_FALSE(s.Get(row.Value).has_value()) << row.Value;
  EXPECT_EQ(LoadSettings(s.store), DefaultSettings());

  SaveSettings(s.store, AllChanged(), DefaultSettings());
  EXPECT_EQ(LoadSettings(s.store), AllChanged());
  // Stored as the program always stored them.
  EXPECT_EQ(s.Get("FirstTimeRun"), MakeDwordValue(0));
  EXPECT_EQ(s.Get("bBallowShown"), MakeDwordValue(1));
  EXPECT_EQ(s.Get("CheckIntervalMs"), MakeDwordValue(5000));

  // Back to the defaults: written, since a value is there now.
  SaveSettings(s.store, DefaultSettings(), AllChanged());
  EXPECT_EQ(LoadSettings(s.store), DefaultSettings());
}

// A missing value, or one of another type (a text where a number belongs), reads as its
// row's default; the other rows keep what they hold.
class SettingRowTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SettingRowTest, AValueOfAnotherTypeReadsAsItsRowsDefault) {
  const SettingRow& row = SettingRows()[GetParam()];
  SettingsStore s;
  SaveSettings(s.store, AllChanged(), DefaultSettings());
  s.registry.PutRaw(RegRoot::CurrentUser, kSettingsKey, row.Value, MakeSzValue("1"));
  Settings expected = AllChanged();
  std::visit([&](auto member) { expected.*member = DefaultSettings().*member; }, row.Member);
  EXPECT_EQ(LoadSettings(s.store), expected) << row.Value;
  s.registry.PutRaw(RegRoot::CurrentUser, kSettingsKey, row.Value, {RegType::Binary, {1, 2}});
  EXPECT_EQ(LoadSettings(s.store), expected) << row.Value;
  s.registry.DeleteValue(RegRoot::CurrentUser, kSettingsKey, row.Value);
  EXPECT_EQ(LoadSettings(s.store), expected) << row.Value;
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingRowTest, ::testing::Range<std::size_t>(0, SettingRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(SettingRows()[info.param].Value);
                         });

// The switches' state is the core's; each shows as one of its two buttons, and its
// effect follows: the Run value for 开机运行, the check timer for 自动拦截.
struct SwitchCase {
  const char* Name;
  std::vector<MainCommand> Clicks;
  bool AutoStart;
  bool Blocking;
};

const SwitchCase kSwitchCases[] = {
    {"AsStarted", {}, false, true},
    {"AutoStartOn", {MainCommand::btnStartOffClick}, true, true},
    {"AutoStartOnAndOffAgain", {MainCommand::btnStartOffClick, MainCommand::btnStartOnClick}, false, true},
    {"BlockingOff", {MainCommand::btnAutoBlockOnClick}, false, false},
    {"BlockingOffAndOnAgain", {MainCommand::btnAutoBlockOnClick, MainCommand::btnAutoBlockOffClick}, false, true},
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, EachSwitchShowsItsStateAndHasItsEffect) {
  const SwitchCase& c = GetParam();
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
  world.Start();
  for (const MainCommand click : c.Clicks) world.frm->Command(click);

  using Switch = TFrmQuellox::Switch;
  EXPECT_EQ(world.frm->SwitchOn(Switch::AutoStart), c.AutoStart);
  EXPECT_EQ(world.view.Visible[MainControl::btnStartOn], c.AutoStart);
  EXPECT_EQ(world.view.Visible[MainControl::btnStartOff], !c.AutoStart);
  EXPECT_EQ(world.registry.GetRaw(RegRoot::CurrentUser, kRunKeyPath, "QUELLOX").has_value(), c.AutoStart);
  EXPECT_EQ(world.frm->SwitchOn(Switch::Blocking), c.Blocking);
  EXPECT_EQ(world.view.Visible[MainControl::btnAutoBlockOn], c.Blocking);
  EXPECT_EQ(world.view.Visible[MainControl::btnAutoBlockOff], !c.Blocking);
  EXPECT_EQ(world.view.IsCheckTimerEnabled(), c.Blocking);

  // The next start shows 开机运行 as the Run value says, and blocks.
  world.frm.reset();
  world.view.Visible.clear();
  world.Start();
  EXPECT_EQ(world.frm->SwitchOn(Switch::AutoStart), c.AutoStart);
  EXPECT_EQ(world.view.Visible[MainControl::btnStartOn], c.AutoStart);
  EXPECT_TRUE(world.frm->SwitchOn(Switch::Blocking));
  EXPECT_TRUE(world.view.Visible[MainControl::btnAutoBlockOn]);
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchTest, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace quellox::testing
