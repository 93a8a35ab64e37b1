/*
 * Exercises TRegSoftInfo, which keeps named settings under one registry key, on a simulated
 * registry. Tests plant raw values with Put, act through the store and look at the raw result with
 * Get, so the stored form is checked apart from the store's own readers. A reader gives the
 * caller's default when the type or size does not fit, and changes nothing. Failures are switched
 * on in the registry, and the moment matters because the store creates its key at construction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/SimRegistry.h"
#include "system/RegValueForms.h"
#include "system/TRegSoftInfo.h"

namespace quellox {
namespace {

const std::string kKey = "SOFTWARE\\quellox";

RegValue Raw(RegType type, std::vector<unsigned char> data) { return RegValue{type, std::move(data)}; }

class TRegSoftInfoTest : public testing::Test {
 protected:
  // Goes past the store, so a test can plant types and lengths that the store's writers would not
  // produce.
  void Put(const std::string& name, const RegValue& value) { registry.PutRaw(RegRoot::CurrentUser, kKey, name, value); }
  // Answers nullopt when there is no such value, which is how tests check for absence.
  std::optional<RegValue> Get(const std::string& name) const {
    return registry.GetRaw(RegRoot::CurrentUser, kKey, name);
  }

  // Belongs to the fixture, so it outlives the store that each test makes on top of it.
  SimRegistry registry;
};

TEST_F(TRegSoftInfoTest, CreatesItsKeyAtConstruction) {
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  // Asks in another letter case, as registry key names ignore case.
  EXPECT_TRUE(registry.KeyExists(RegRoot::CurrentUser, "software\\QUELLOX"));
}

// Booleans and integers are four bytes, lowest first, so -2 is FE FF FF FF. Strings are UTF-16
// with a two-byte terminator: U+62E6 becomes E6 62, and the empty string is the terminator alone.
// 1.5 is the eight-byte double 0x3FF8000000000000, lowest byte first.
TEST_F(TRegSoftInfoTest, WritesTheStoredForms) {
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  store.WriteBool("FirstTimeRun", false);
  store.WriteBool("bBallowShown", true);
  store.WriteInteger("Count", -2);
  store.WriteString("Name", "拦a");
  store.WriteString("Empty", "");
  store.WriteFloat("Ratio", 1.5);
  EXPECT_EQ(Get("FirstTimeRun"), Raw(RegType::Dword, {0, 0, 0, 0}));
  EXPECT_EQ(Get("bBallowShown"), Raw(RegType::Dword, {1, 0, 0, 0}));
  EXPECT_EQ(Get("Count"), Raw(RegType::Dword, {0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Get("Name"), Raw(RegType::Sz, {0xE6, 0x62, 'a', 0, 0, 0}));
  EXPECT_EQ(Get("Empty"), Raw(RegType::Sz, {0, 0}));
  EXPECT_EQ(Get("Ratio"), Raw(RegType::Binary, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

// One stored value, read with each of the four readers (their defaults are marked so a
// fallback is visible).
struct ReadCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  std::string Label;
  // With nullopt nothing is planted, and the readers meet a missing value.
  std::optional<RegValue> Stored;
  bool Bool;
  std::string String;
  std::int32_t Integer;
  double Float;
};

constexpr bool kBoolDefault = true;
const std::string kStringDefault = "default";
constexpr std::int32_t kIntegerDefault = 77;
// Exact in binary, like the other doubles used here, so EXPECT_EQ can compare them.
constexpr double kFloatDefault = 2.25;

// Uses WithParamInterface because the fixture already derives from testing::Test, and
// TestWithParam would bring in that base a second time.
class TRegSoftInfoReadTest : public TRegSoftInfoTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(TRegSoftInfoReadTest, AcceptsOnlyTheStoredFormOfEachKind) {
  const ReadCase& c = GetParam();
  if (c.Stored) {
    Put("V", *c.Stored);
  }
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  // Taken after construction, so creating the key cannot be mistaken for a change made by a
  // reader.
  const int changesBefore = registry.ChangeCount();
  // The value was planted as "V"; reading "v" shows that value names ignore case.
  EXPECT_EQ(store.ReadBool("v", kBoolDefault), c.Bool);
  EXPECT_EQ(store.ReadString("v", kStringDefault), c.String);
  EXPECT_EQ(store.ReadInteger("v", kIntegerDefault), c.Integer);
  EXPECT_EQ(store.ReadFloat("v", kFloatDefault), c.Float);
  EXPECT_EQ(registry.ChangeCount(), changesBefore);
  EXPECT_EQ(Get("V"), c.Stored);
}

// A DWORD needs all four bytes and is true when not zero. Text comes from Sz or ExpandSz, ends at
// the first zero unit and needs no terminator. A double needs Binary of exactly eight bytes: the
// same bytes as a Qword, or the four bytes of a float, give the default.
INSTANTIATE_TEST_SUITE_P(
    Table, TRegSoftInfoReadTest,
    testing::Values(
        ReadCase{"Missing", std::nullopt, kBoolDefault, kStringDefault, kIntegerDefault, kFloatDefault},
        ReadCase{"DwordZero", Raw(RegType::Dword, {0, 0, 0, 0}), false, kStringDefault, 0, kFloatDefault},
        ReadCase{"DwordTwoIsTrue", Raw(RegType::Dword, {2, 0, 0, 0}), true, kStringDefault, 2, kFloatDefault},
        ReadCase{"DwordNegative", Raw(RegType::Dword, {0xFF, 0xFF, 0xFF, 0xFF}), true, kStringDefault, -1,
                 kFloatDefault},
        ReadCase{"ShortDword", Raw(RegType::Dword, {1, 0}), kBoolDefault, kStringDefault, kIntegerDefault,
                 kFloatDefault},
        // A text "FirstTimeRun" is not a Boolean: the default (true) wins.
        ReadCase{"SzIsNoBool", MakeSzValue("0"), kBoolDefault, "0", kIntegerDefault, kFloatDefault},
        ReadCase{"EmptySz", MakeSzValue(""), kBoolDefault, "", kIntegerDefault, kFloatDefault},
        ReadCase{"SzWithoutTerminator", Raw(RegType::Sz, {'a', 0, 'b', 0}), kBoolDefault, "ab", kIntegerDefault,
                 kFloatDefault},
        ReadCase{"SzCutAtZero", Raw(RegType::Sz, {'a', 0, 0, 0, 'b', 0, 0, 0}), kBoolDefault, "a", kIntegerDefault,
                 kFloatDefault},
        ReadCase{"ExpandSzNotExpanded", Raw(RegType::ExpandSz, {'%', 0, 'X', 0, '%', 0, 0, 0}), kBoolDefault, "%X%",
                 kIntegerDefault, kFloatDefault},
        ReadCase{"MultiSzIsNoString", Raw(RegType::MultiSz, {'a', 0, 0, 0, 0, 0}), kBoolDefault, kStringDefault,
                 kIntegerDefault, kFloatDefault},
        ReadCase{"EightByteBinary", MakeFloatValue(-0.5), kBoolDefault, kStringDefault, kIntegerDefault, -0.5},
        ReadCase{"FourByteBinary", Raw(RegType::Binary, {0, 0, 0xC0, 0x3F}), kBoolDefault, kStringDefault,
                 kIntegerDefault, kFloatDefault},
        ReadCase{"QwordIsNoFloat", Raw(RegType::Qword, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), kBoolDefault, kStringDefault,
                 kIntegerDefault, kFloatDefault}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.Label; });

TEST_F(TRegSoftInfoTest, WriteFloatReplacesAShortBinary) {
  Put("Ratio", Raw(RegType::Binary, {1, 2, 3, 4}));
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  // Left at four bytes, the value would read as the default 0.0, so 3.0 shows that the length
  // changed too.
  store.WriteFloat("Ratio", 3.0);
  EXPECT_EQ(store.ReadFloat("Ratio", 0.0), 3.0);
}

// The write must change the type along with the data. Were it still text, the last read would give
// its default, true, and not the false just written.
TEST_F(TRegSoftInfoTest, WriteBoolReplacesATextOfTheSameName) {
  Put("FirstTimeRun", MakeSzValue("whatever"));
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  ASSERT_TRUE(store.ReadBool("FirstTimeRun", true));
  store.WriteBool("FirstTimeRun", false);
  EXPECT_EQ(Get("FirstTimeRun"), MakeDwordValue(0));
  EXPECT_FALSE(store.ReadBool("FirstTimeRun", true));
}

TEST_F(TRegSoftInfoTest, DeleteValueAnswersWhetherItDeleted) {
  Put("X", MakeDwordValue(1));
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  EXPECT_TRUE(store.DeleteValue("x"));
  EXPECT_FALSE(Get("X").has_value());
  EXPECT_FALSE(store.DeleteValue("x"));
}

TEST_F(TRegSoftInfoTest, RefusedWritesAreDroppedSilently) {
  Put("bBallowShown", MakeDwordValue(0));
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  // Set after construction, so the key exists and only the later changes are refused.
  registry.SetFailWrites(true);
  store.WriteBool("bBallowShown", true);
  store.WriteString("S", "x");
  // The refusal shows in DeleteValue's answer, and the value is still there below.
  EXPECT_FALSE(store.DeleteValue("bBallowShown"));
  EXPECT_EQ(Get("bBallowShown"), MakeDwordValue(0));
  EXPECT_FALSE(Get("S").has_value());
}

TEST_F(TRegSoftInfoTest, WithoutItsKeyReadsGiveDefaultsAndWritesTouchNothing) {
  // Set before construction, so the store starts without a key and has to live with that.
  registry.SetFailCreateKey(true);
  TRegSoftInfo store(registry, RegRoot::CurrentUser, kKey);
  EXPECT_FALSE(registry.KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_TRUE(store.ReadBool("FirstTimeRun", true));
  store.WriteBool("FirstTimeRun", false);
  store.WriteString("S", "x");
  EXPECT_FALSE(store.DeleteValue("FirstTimeRun"));
  // No later write may try again to create the key.
  EXPECT_EQ(registry.ChangeCount(), 0);
  EXPECT_FALSE(registry.KeyExists(RegRoot::CurrentUser, kKey));
}

}  // namespace
}  // namespace quellox
