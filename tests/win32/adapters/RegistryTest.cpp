// The registry adapter, the settings store and autostart on Wine's real registry.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Registry.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "system/AutoStart.h"
#include "system/TRegSoftInfo.h"

namespace quellox {
namespace {

RegValue Bytes(RegType type, std::vector<unsigned char> data) { return RegValue{type, std::move(data)}; }

// REG_SZ as stored: UTF-16 LE with its terminator.
RegValue StoredString(const std::string& utf8) {
  std::wstring wide = ToUtf16(utf8);
  // The terminator counts as stored data: "x" becomes the bytes 78 00 00 00, and an empty string
  // still has two bytes.
  wide.push_back(L'\0');
  RegValue value{RegType::Sz, std::vector<unsigned char>(wide.size() * sizeof(wchar_t))};
  std::memcpy(value.Data.data(), wide.data(), value.Data.size());
  return value;
}

// Works in the current user's real registry. SetUp creates keyPath, so tests can write values at
// once, and TearDown deletes kBase with everything below it. The autostart tests also write under
// kRunKeyPath, which TearDown does not touch, so they switch their entry off themselves.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry.CreateKey(RegRoot::CurrentUser, keyPath)); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, ToUtf16(kBase).c_str()); }

  static constexpr const char* kBase = "Software\\QuelloxTests";
  Win32Registry registry;
  // The non-ASCII last part makes every test depend on key names being converted properly to
  // UTF-16.
  const std::string keyPath = std::string(kBase) + "\\" + std::to_string(::GetCurrentProcessId()) + "\\设置";
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from RegistryTest.
class RegistryRoundTripTest : public RegistryTest, public ::testing::WithParamInterface<RegValue> {};

TEST_P(RegistryRoundTripTest, ValueReadsBackInItsStoredForm) {
  ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, keyPath, "值", GetParam()));
  // Compares type and bytes together, so a value that was converted, expanded or cut on the way
  // fails.
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, keyPath, "值"), GetParam());
}

// The edge cases are the empty ones and the last: an empty string keeps its terminator, an empty
// binary value must read back as present with no data rather than as nothing, and "%A%" must come
// back unexpanded.
INSTANTIATE_TEST_SUITE_P(StoredForms, RegistryRoundTripTest,
                         ::testing::Values(Bytes(RegType::Dword, {1, 0, 0, 0}),
                                           Bytes(RegType::Dword, {0xff, 0xff, 0xff, 0xff}),
                                           StoredString("拦截 C:\\Program Files\\Quellox.exe"), StoredString(""),
                                           Bytes(RegType::Binary, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}),
                                           Bytes(RegType::Binary, {}),
                                           Bytes(RegType::ExpandSz, {'%', 0, 'A', 0, '%', 0, 0, 0})));

TEST_F(RegistryTest, LargeValueIsReadWhole) {
  // Far larger than a small fixed buffer, so a read that stops early shows up as different data.
  const RegValue large = Bytes(RegType::Binary, std::vector<unsigned char>(100000, 0x5a));
  ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, keyPath, "large", large));
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, keyPath, "large"), large);
}

TEST_F(RegistryTest, ValueNamesIgnoreLetterCase) {
  ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, keyPath, "FirstTimeRun", Bytes(RegType::Dword, {0, 0, 0, 0})));
  EXPECT_TRUE(registry.ReadValue(RegRoot::CurrentUser, keyPath, "FIRSTTIMERUN").has_value());
}

// A missing key and a missing value read alike, as nullopt. Writing needs the key to exist, so
// callers must use CreateKey first.
TEST_F(RegistryTest, MissingKeyOrValueReadsAsNothingAndWritesFail) {
  const std::string missingKey = keyPath + "\\missing";
  EXPECT_FALSE(registry.KeyExists(RegRoot::CurrentUser, missingKey));
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, keyPath, "absent"), std::nullopt);
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, missingKey, "absent"), std::nullopt);
  EXPECT_FALSE(registry.WriteValue(RegRoot::CurrentUser, missingKey, "v", Bytes(RegType::Dword, {1, 0, 0, 0})));
  EXPECT_FALSE(registry.KeyExists(RegRoot::CurrentUser, missingKey)) << "a write creates no key";
  EXPECT_FALSE(registry.DeleteValue(RegRoot::CurrentUser, missingKey, "v"));
}

TEST_F(RegistryTest, CreateKeyMakesNestedKeys) {
  const std::string nested = keyPath + "\\a\\b";
  ASSERT_TRUE(registry.CreateKey(RegRoot::CurrentUser, nested));
  EXPECT_TRUE(registry.KeyExists(RegRoot::CurrentUser, nested));
  EXPECT_TRUE(registry.CreateKey(RegRoot::CurrentUser, nested)) << "opening an existing key also succeeds";
}

TEST_F(RegistryTest, DeleteValueAnswersWhetherItExisted) {
  ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, keyPath, "gone", StoredString("x")));
  EXPECT_TRUE(registry.DeleteValue(RegRoot::CurrentUser, keyPath, "gone"));
  // The second delete finds nothing and answers false, which is how a caller tells "removed" from
  // "was not there".
  EXPECT_FALSE(registry.DeleteValue(RegRoot::CurrentUser, keyPath, "gone"));
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, keyPath, "gone"), std::nullopt);
}

TEST_F(RegistryTest, SettingsStoreWritesTheDocumentedStoredForms) {
  // The fixture does not create this subkey and WriteValue creates none, so the checks below hold
  // only if the store makes its key itself.
  TRegSoftInfo store(registry, RegRoot::CurrentUser, keyPath + "\\quellox");
  store.WriteBool("bBallowShown", true);
  store.WriteInteger("Count", -2);
  store.WriteString("Name", "拦截");
  store.WriteFloat("Ratio", 1.0);

  const std::string storeKey = keyPath + "\\quellox";
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, storeKey, "bBallowShown"), Bytes(RegType::Dword, {1, 0, 0, 0}));
  // -2 is 0xFFFFFFFE in two's complement, stored low byte first.
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, storeKey, "Count"),
            Bytes(RegType::Dword, {0xfe, 0xff, 0xff, 0xff}));
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, storeKey, "Name"), StoredString("拦截"));
  // The registry has no floating-point type, so the double goes in as its eight raw bytes: 1.0 is
  // 0x3FF0000000000000, low byte first.
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, storeKey, "Ratio"),
            Bytes(RegType::Binary, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));

  // Each default differs from the value written, so a read that fell back to it would be noticed.
  EXPECT_TRUE(store.ReadBool("bBallowShown", false));
  EXPECT_EQ(store.ReadInteger("Count", 0), -2);
  EXPECT_EQ(store.ReadString("Name", ""), "拦截");
  EXPECT_EQ(store.ReadFloat("Ratio", 0.0), 1.0);
}

TEST_F(RegistryTest, SettingsStoreFallsBackToTheDefaultForAnotherType) {
  ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, keyPath, "FirstTimeRun", StoredString("no")));
  TRegSoftInfo store(registry, RegRoot::CurrentUser, keyPath);
  // The default is true so that it can be told from a string read as false or zero: only a real
  // fallback passes.
  EXPECT_TRUE(store.ReadBool("FirstTimeRun", true));
}

TEST_F(RegistryTest, AutoStartWritesAndDeletesTheRunValue) {
  // The process id keeps this entry apart from the program's own and from those of other test
  // runs.
  const std::string valueName = "QUELLOX_TEST_" + std::to_string(::GetCurrentProcessId());
  const std::string command = "C:\\Program Files\\Quellox\\Quellox.exe";
  EXPECT_FALSE(IsAutoStartOn(registry, valueName, command));

  SetAutoStart(registry, valueName, true, command);
  EXPECT_TRUE(IsAutoStartOn(registry, valueName, command));
  // Quoted, so a path with spaces reaches the program whole.
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName), StoredString("\"" + command + "\""));

  SetAutoStart(registry, valueName, false, command);
  EXPECT_FALSE(IsAutoStartOn(registry, valueName, command));
  // Switching off removes the value itself; an emptied one would still read back as present.
  EXPECT_EQ(registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName), std::nullopt);
}

// Task Manager's switch-off as it stores it, written through the API as Task Manager does.
TEST_F(RegistryTest, AutoStartHonoursAndClearsTaskManagersSwitchOff) {
  const std::string valueName = "QUELLOX_TEST_" + std::to_string(::GetCurrentProcessId());
  const std::wstring wideName = ToUtf16(valueName);
  const std::wstring approvedKey = ToUtf16(kStartupApprovedRunPath);
  const std::string command = "C:\\Program Files\\Quellox\\Quellox.exe";
  // The Run value must exist first, so that the switch-off alone explains why autostart reads as
  // off below.
  SetAutoStart(registry, valueName, true, command);
  const unsigned char disabled[12] = {3, 0, 0, 0, 0x10, 0x5f, 0x2e, 0x3c, 0x8a, 0x6b, 0xd9, 0x01};
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, approvedKey.c_str(), wideName.c_str(), REG_BINARY, disabled,
                              sizeof(disabled)),
            ERROR_SUCCESS);
  // The Run value is still there, so IsAutoStartOn has to look at the approval entry as well.
  EXPECT_FALSE(IsAutoStartOn(registry, valueName, command));

  SetAutoStart(registry, valueName, true, command);
  EXPECT_TRUE(IsAutoStartOn(registry, valueName, command));
  // With no data buffer the call only asks whether the entry exists. Switching on has to delete
  // it, not rewrite it, while the Run value stays.
  DWORD size = 0;
  EXPECT_EQ(
      ::RegGetValueW(HKEY_CURRENT_USER, approvedKey.c_str(), wideName.c_str(), RRF_RT_ANY, nullptr, nullptr, &size),
      ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName).has_value());

  // Takes the Run value out again; it lies outside kBase, so TearDown would leave it in the user's
  // autostart.
  SetAutoStart(registry, valueName, false, command);
}

}  // namespace
}  // namespace quellox
