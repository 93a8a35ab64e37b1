#include <gtest/gtest.h>

#include "platform/sim/SimRegistry.h"
#include "system/AutoStart.h"
#include "system/RegValueForms.h"

namespace quellox {
namespace {

const std::string kName = "QUELLOX";
const std::string kExe = R"(C:\Program Files\Quellox\Quellox.exe)";
const std::string kCommand = R"("C:\Program Files\Quellox\Quellox.exe")";

class AutoStartTest : public testing::Test {
 protected:
  void PutRun(const RegValue& value) { registry.PutRaw(RegRoot::CurrentUser, kRunKeyPath, kName, value); }
  std::optional<RegValue> GetRun() const { return registry.GetRaw(RegRoot::CurrentUser, kRunKeyPath, kName); }

  SimRegistry registry;
};

TEST_F(AutoStartTest, MissingRunKeyIsCreatedAndReadsOff) {
  EXPECT_FALSE(IsAutoStartOn(registry, kName));
  EXPECT_TRUE(registry.KeyExists(RegRoot::CurrentUser, kRunKeyPath));
}

struct StateCase {
  std::string Label;
  RegValue Stored;
  bool On;
};

class AutoStartStateTest : public AutoStartTest, public testing::WithParamInterface<StateCase> {};

TEST_P(AutoStartStateTest, OnOnlyForNonEmptyText) {
  PutRun(GetParam().Stored);
  EXPECT_EQ(IsAutoStartOn(registry, kName), GetParam().On);
}

INSTANTIATE_TEST_SUITE_P(Table, AutoStartStateTest,
                         testing::Values(StateCase{"Path", MakeSzValue(kCommand), true},
                                         StateCase{"EmptyText", MakeSzValue(""), false},
                                         StateCase{"ExpandSz", RegValue{RegType::ExpandSz, {'x', 0, 0, 0}}, true},
                                         StateCase{"Dword", MakeDwordValue(1), false},
                                         StateCase{"Binary", RegValue{RegType::Binary, {'x', 0, 0, 0}}, false}),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.Label; });

TEST_F(AutoStartTest, SwitchingOnWritesTheQuotedPathAsText) {
  SetAutoStart(registry, kName, true, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(kCommand));
  EXPECT_TRUE(IsAutoStartOn(registry, "quellox"));
}

TEST_F(AutoStartTest, SwitchingOnWithTheSameCommandWritesNothing) {
  PutRun(MakeSzValue(kCommand));
  SetAutoStart(registry, kName, true, kExe);
  EXPECT_EQ(registry.ChangeCount(), 0);
}

struct RewriteCase {
  std::string Label;
  RegValue Stored;
};

class AutoStartRewriteTest : public AutoStartTest, public testing::WithParamInterface<RewriteCase> {};

TEST_P(AutoStartRewriteTest, SwitchingOnRewritesAnythingElse) {
  PutRun(GetParam().Stored);
  SetAutoStart(registry, kName, true, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(kCommand));
  EXPECT_EQ(registry.ChangeCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, AutoStartRewriteTest,
                         testing::Values(RewriteCase{"MovedProgram", MakeSzValue(R"(D:\Old\Quellox.exe)")},
                                         RewriteCase{"Unquoted", MakeSzValue(kExe)},
                                         RewriteCase{"OtherCase", MakeSzValue(R"(c:\tools\quellox\quellox.exe)")},
                                         RewriteCase{"Empty", MakeSzValue("")},
                                         RewriteCase{"NotText", MakeDwordValue(1)}),
                         [](const testing::TestParamInfo<RewriteCase>& info) { return info.param.Label; });

TEST_F(AutoStartTest, SwitchingOffDeletesTheValue) {
  PutRun(MakeSzValue(kCommand));
  registry.PutRaw(RegRoot::CurrentUser, kRunKeyPath, "Other", MakeSzValue("other.exe"));
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_FALSE(GetRun().has_value());
  EXPECT_EQ(registry.ValueNames(RegRoot::CurrentUser, kRunKeyPath), std::vector<std::string>{"Other"});
  EXPECT_FALSE(IsAutoStartOn(registry, kName));
}

TEST_F(AutoStartTest, SwitchingOffWithoutTheValueChangesNothing) {
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_EQ(registry.ChangeCount(), 0);
  EXPECT_TRUE(registry.ValueNames(RegRoot::CurrentUser, kRunKeyPath).empty());
}

TEST_F(AutoStartTest, FailuresAreSwallowed) {
  PutRun(MakeSzValue(R"(D:\Old\Quellox.exe)"));
  registry.SetFailWrites(true);
  SetAutoStart(registry, kName, true, kExe);
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(R"(D:\Old\Quellox.exe)"));

  registry.SetFailWrites(false);
  registry.SetFailCreateKey(true);
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(R"(D:\Old\Quellox.exe)"));
}

// Start-up puts quotes around what an earlier version wrote, and leaves everything else.
struct QuoteCase {
  std::string Label;
  std::optional<RegValue> Stored;
  std::optional<RegValue> After;
};

class AutoStartQuoteTest : public AutoStartTest, public testing::WithParamInterface<QuoteCase> {};

TEST_P(AutoStartQuoteTest, OnlyAnUnquotedPathIsRewritten) {
  if (GetParam().Stored) PutRun(*GetParam().Stored);
  QuoteAutoStart(registry, kName);
  EXPECT_EQ(GetRun(), GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(Table, AutoStartQuoteTest,
                         testing::Values(QuoteCase{"UnquotedWithSpace", MakeSzValue(kExe), MakeSzValue(kCommand)},
                                         QuoteCase{"UnquotedElsewhere", MakeSzValue(R"(D:\Old\Quellox.exe)"),
                                                   MakeSzValue(R"("D:\Old\Quellox.exe")")},
                                         QuoteCase{"Quoted", MakeSzValue(kCommand), MakeSzValue(kCommand)},
                                         QuoteCase{"Empty", MakeSzValue(""), MakeSzValue("")},
                                         QuoteCase{"Missing", std::nullopt, std::nullopt},
                                         QuoteCase{"NotText", MakeDwordValue(1), MakeDwordValue(1)}),
                         [](const testing::TestParamInfo<QuoteCase>& info) { return info.param.Label; });

TEST_F(AutoStartTest, QuotingFailureIsSwallowed) {
  PutRun(MakeSzValue(kExe));
  registry.SetFailWrites(true);
  QuoteAutoStart(registry, kName);
  EXPECT_EQ(GetRun(), MakeSzValue(kExe));
}

}  // namespace
}  // namespace quellox
