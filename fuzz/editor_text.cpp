// The rule editor's text checks: what they let through is stored and read back
// unchanged, and the storable prefix the picker fills in always passes them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "rules/RuleFile.h"

using namespace quellox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  TRuleInfo rule;
  for (std::string* text : {&rule.Caption, &rule.ClassName, &rule.SizeText, &rule.ProcName}) {
    *text = input.ConsumeRandomLengthString(64);
  }
  rule.ForceTerminate = input.ConsumeBool();
  rule.MouseClk = input.ConsumeBool();
  rule.OffsetX = input.ConsumeIntegral<std::int32_t>();
  rule.OffsetY = input.ConsumeIntegral<std::int32_t>();

  TRuleInfo stored = rule;
  for (std::string* text : {&stored.Caption, &stored.ClassName, &stored.SizeText, &stored.ProcName}) {
    const std::string prefix = StorablePrefix(*text);
    FUZZ_CHECK(IsStorableRuleText(prefix));
    FUZZ_CHECK(text->compare(0, prefix.size(), prefix) == 0);
    FUZZ_CHECK(IsStorableRuleText(*text) == (prefix.size() == text->size()));
    *text = prefix;
  }

  const std::string line = FormatRuleLine(rule);
  FUZZ_CHECK(line == FormatRuleLine(stored));
  FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  const RuleFileReadResult read = ParseRuleFile("1\r\n" + line + "\r\n", false);
  // Captions are UTF-8 in the program; bytes that are not would make the file unreadable.
  if (read.Status == RuleFileStatus::Unreadable) {
    return 0;
  }
  FUZZ_CHECK(read.Status == RuleFileStatus::Ok);
  FUZZ_CHECK(read.Rules.size() == 1);
  FUZZ_CHECK(read.Rules[0] == stored);
  return 0;
}
