/*
 * Checks the switch that starts the program with Windows, against a simulated registry. The state
 * is spread over two places: a value under the user's Run key that holds the command, and an entry
 * under StartupApproved that can turn it off. IsAutoStartOn takes both into account, SetAutoStart
 * writes or deletes them, and QuoteAutoStart only adds quotes to a path already stored. The tests
 * plant raw values, call one of these and compare the raw values left behind.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimRegistry.h"
#include "system/AutoStart.h"
#include "system/RegValueForms.h"

namespace quellox {
namespace {

const std::string kName = "QUELLOX";
const std::string kExe = R"(C:\Program Files\Quellox\Quellox.exe)";
// A Run value is a command line, so a path with a space needs quotes to be read as one program
// name.
const std::string kCommand = R"("C:\Program Files\Quellox\Quellox.exe")";

class AutoStartTest : public testing::Test {
 protected:
  // Plants a value without adding to ChangeCount, so that count shows only what the code under
  // test changed.
  void PutRun(const RegValue& value) { registry.PutRaw(RegRoot::CurrentUser, kRunKeyPath, kName, value); }
  std::optional<RegValue> GetRun() const { return registry.GetRaw(RegRoot::CurrentUser, kRunKeyPath, kName); }

  SimRegistry registry;
};

TEST_F(AutoStartTest, MissingRunKeyIsCreatedAndReadsOff) {
  // Asking has a side effect: the Run key exists afterwards, though no value was written to it.
  EXPECT_FALSE(IsAutoStartOn(registry, kName, kExe));
  EXPECT_TRUE(registry.KeyExists(RegRoot::CurrentUser, kRunKeyPath));
}

struct StateCase {
  std::string Label;
  RegValue Stored;
  bool On;
};

class AutoStartStateTest : public AutoStartTest, public testing::WithParamInterface<StateCase> {};

// The whole path is compared, without regard to letter case or surrounding quotes, so another
// directory or file name reads as off. Only text types count; the Dword and Binary values read as
// off.
TEST_P(AutoStartStateTest, OnOnlyWhenTheTextNamesThisProgram) {
  PutRun(GetParam().Stored);
  EXPECT_EQ(IsAutoStartOn(registry, kName, kExe), GetParam().On);
}

// Holds the same bytes as a plain string value; only the type differs.
RegValue ExpandSz(const std::string& text) {
  RegValue value = MakeSzValue(text);
  value.Type = RegType::ExpandSz;
  return value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoStartStateTest,
    testing::Values(StateCase{"Quoted", MakeSzValue(kCommand), true}, StateCase{"Unquoted", MakeSzValue(kExe), true},
                    StateCase{"OtherLetterCase", MakeSzValue(R"("c:\program files\QUELLOX\quellox.exe")"), true},
                    StateCase{"ExpandSz", ExpandSz(kCommand), true},
                    StateCase{"MovedProgram", MakeSzValue(R"("D:\Old\Quellox.exe")"), false},
                    StateCase{"OtherProgram", MakeSzValue(R"("C:\Program Files\Quellox\Other.exe")"), false},
                    StateCase{"EmptyText", MakeSzValue(""), false}, StateCase{"Dword", MakeDwordValue(1), false},
                    StateCase{"Binary", RegValue{RegType::Binary, {'x', 0, 0, 0}}, false}),
    [](const testing::TestParamInfo<StateCase>& info) { return info.param.Label; });

TEST_F(AutoStartTest, SwitchingOnWritesTheQuotedPathAsText) {
  SetAutoStart(registry, kName, true, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(kCommand));
  // The value is found under a name in other letter case, as in the Windows registry.
  EXPECT_TRUE(IsAutoStartOn(registry, "quellox", kExe));
}

// The stored value is compared before writing, so switching on again costs no registry change.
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

// Stricter than the reading side: an unquoted path already reads as on, yet it is rewritten to the
// quoted form, in exactly one change.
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
  // A neighbour shows that only the program's own value goes, not the key with everything in it.
  registry.PutRaw(RegRoot::CurrentUser, kRunKeyPath, "Other", MakeSzValue("other.exe"));
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_FALSE(GetRun().has_value());
  EXPECT_EQ(registry.ValueNames(RegRoot::CurrentUser, kRunKeyPath), std::vector<std::string>{"Other"});
  EXPECT_FALSE(IsAutoStartOn(registry, kName, kExe));
}

// Task Manager switches an entry off in StartupApproved and leaves the Run value: the
// switch shows off then, and switching on must undo Task Manager's choice to take effect.
RegValue Approval(unsigned char state) {
  // Only the first byte varies between entries: in the table 2 and 6 read as on, 3 and 7 as off.
  return RegValue{RegType::Binary, {state, 0, 0, 0, 0x10, 0x5f, 0x2e, 0x3c, 0x8a, 0x6b, 0xd9, 0x01}};
}

struct ApprovalCase {
  std::string Label;
  // Without a value there is no entry for the program, and the Run value alone decides.
  std::optional<RegValue> Approved;  // before
  bool ShownBefore;
  bool SwitchOn;
  std::optional<RegValue> ApprovedAfter;
};

class AutoStartApprovalTest : public AutoStartTest, public testing::WithParamInterface<ApprovalCase> {
 protected:
  std::optional<RegValue> GetApproved() const {
    return registry.GetRaw(RegRoot::CurrentUser, kStartupApprovedRunPath, kName);
  }
};

// Switching on deletes a disabling entry instead of turning it into an enabling one, and leaves an
// enabling one as it is: 3 becomes absent, 2 stays 2. Switching off deletes the entry along with
// the Run value, whichever state it held.
TEST_P(AutoStartApprovalTest, ShownStateAndWrittenValues) {
  const ApprovalCase& c = GetParam();
  PutRun(MakeSzValue(kCommand));
  if (c.Approved) registry.PutRaw(RegRoot::CurrentUser, kStartupApprovedRunPath, kName, *c.Approved);
  registry.PutRaw(RegRoot::CurrentUser, kStartupApprovedRunPath, "Other", Approval(3));
  EXPECT_EQ(IsAutoStartOn(registry, kName, kExe), c.ShownBefore);

  SetAutoStart(registry, kName, c.SwitchOn, kExe);
  EXPECT_EQ(IsAutoStartOn(registry, kName, kExe), c.SwitchOn);
  EXPECT_EQ(GetRun(), c.SwitchOn ? std::optional(MakeSzValue(kCommand)) : std::nullopt);
  EXPECT_EQ(GetApproved(), c.ApprovedAfter);
  // Another program's entry is Task Manager's business, not ours.
  EXPECT_EQ(registry.GetRaw(RegRoot::CurrentUser, kStartupApprovedRunPath, "Other"), Approval(3));
}

INSTANTIATE_TEST_SUITE_P(Table, AutoStartApprovalTest,
                         testing::Values(ApprovalCase{"AbsentOn", std::nullopt, true, true, std::nullopt},
                                         ApprovalCase{"AbsentOff", std::nullopt, true, false, std::nullopt},
                                         ApprovalCase{"EnabledOn", Approval(2), true, true, Approval(2)},
                                         ApprovalCase{"EnabledOff", Approval(2), true, false, std::nullopt},
                                         ApprovalCase{"DisabledOn", Approval(3), false, true, std::nullopt},
                                         ApprovalCase{"DisabledOff", Approval(3), false, false, std::nullopt},
                                         ApprovalCase{"OtherDisabledFormOn", Approval(7), false, true, std::nullopt},
                                         ApprovalCase{"OtherEnabledFormOn", Approval(6), true, true, Approval(6)}),
                         [](const testing::TestParamInfo<ApprovalCase>& info) { return info.param.Label; });

TEST_F(AutoStartTest, SwitchingOffWithoutTheValueChangesNothing) {
  SetAutoStart(registry, kName, false, kExe);
  // Deleting a value that is not there must not count as a change.
  EXPECT_EQ(registry.ChangeCount(), 0);
  EXPECT_TRUE(registry.ValueNames(RegRoot::CurrentUser, kRunKeyPath).empty());
}

TEST_F(AutoStartTest, FailuresAreSwallowed) {
  PutRun(MakeSzValue(R"(D:\Old\Quellox.exe)"));
  // With writes failing, both directions leave the old value: switching on cannot replace it and
  // switching off cannot delete it.
  registry.SetFailWrites(true);
  SetAutoStart(registry, kName, true, kExe);
  SetAutoStart(registry, kName, false, kExe);
  EXPECT_EQ(GetRun(), MakeSzValue(R"(D:\Old\Quellox.exe)"));

  registry.SetFailWrites(false);
  // Switching off depends on the key being created or opened first, so this failure alone keeps
  // the existing value from being deleted.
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

// QuoteAutoStart gets no program path, so it quotes whatever path is stored, even one in another
// directory, and does not point it at the running program. Text already quoted, empty text, other
// types and a missing value stay as they are.
TEST_P(AutoStartQuoteTest, OnlyAnUnquotedPathIsRewritten) {
  // In the Missing case nothing is planted, and the call must not create the value.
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
  // The unquoted path stays, a form that IsAutoStartOn still reads as on.
  EXPECT_EQ(GetRun(), MakeSzValue(kExe));
}

}  // namespace
}  // namespace quellox
