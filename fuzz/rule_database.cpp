// Downloaded databases: a text that passes the check is written as the update writes
// it, and start-up then reads it without complaint, the same rules and the date it
// shows as a whole number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "online/RuleDatabase.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimLocale.h"
#include "rules/RuleFile.h"
#include "system/TextFile.h"

using namespace quellox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SimLocale locale;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!IsValidPublicDatabase(text)) {
    return 0;
  }
  const RuleFileReadResult downloaded = ParseRuleFile(text, true);
  SimFileSystem files;
  FUZZ_CHECK(WriteTextFile(files, locale, "PublicData.txt", text, true));
  const RuleFileReadResult loaded = ReadRuleFile(files, "PublicData.txt", true);
  FUZZ_CHECK(loaded.Status == RuleFileStatus::Ok);
  FUZZ_CHECK(loaded.FirstLine == downloaded.FirstLine);
  FUZZ_CHECK(loaded.Rules == downloaded.Rules);
  FUZZ_CHECK(!loaded.FirstLine.empty() && loaded.FirstLine.size() <= 10);
  FUZZ_CHECK(loaded.FirstLine.find_first_not_of("0123456789") == std::string::npos);
  FUZZ_CHECK(std::stoll(loaded.FirstLine) <= INT32_MAX);
  return 0;
}
