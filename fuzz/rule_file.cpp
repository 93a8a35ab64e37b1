// The rule file reader on arbitrary bytes: what it accepts must be what the writer
// writes back, so a private rule file read and saved again reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/sim/SimFileSystem.h"
#include "rules/RuleFile.h"
#include "system/Utf.h"

using namespace quellox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const RuleFileReadResult read = ParseRuleFile(bytes, false);
  if (read.Status == RuleFileStatus::Unreadable || read.Status == RuleFileStatus::Empty) {
    FUZZ_CHECK(read.Rules.empty());
    return 0;
  }
  FUZZ_CHECK(read.Status == RuleFileStatus::Ok || read.Status == RuleFileStatus::Malformed);
  FUZZ_CHECK(IsValidUtf8(read.FirstLine));
  FUZZ_CHECK(read.FirstLine.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  for (const TRuleInfo& rule : read.Rules) {
    FUZZ_CHECK(!rule.IsPublic);
    for (const std::string* text : {&rule.Caption, &rule.ClassName, &rule.SizeText, &rule.ProcName}) {
      FUZZ_CHECK(IsStorableRuleText(*text));
      FUZZ_CHECK(IsValidUtf8(*text));
    }
  }

  SimFileSystem files;
  FUZZ_CHECK(SavePrivateRuleFile(files, "PrivateData.txt", 160706, read.Rules));
  const RuleFileReadResult again = ReadRuleFile(files, "PrivateData.txt", false);
  FUZZ_CHECK(again.Status == RuleFileStatus::Ok);
  FUZZ_CHECK(again.FirstLine == "160706");
  FUZZ_CHECK(again.Rules == read.Rules);
  // The same rules read as public ones are never written.
  const RuleFileReadResult asPublic = ParseRuleFile(bytes, true);
  FUZZ_CHECK(asPublic.Rules.size() == read.Rules.size());
  FUZZ_CHECK(FormatPrivateRuleFile(160706, asPublic.Rules) ==
             "\xEF\xBB\xBF"
             "160706\r\n");
  return 0;
}
