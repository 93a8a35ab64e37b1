// GetReplyField and TextBetween against a plain reading of their rules, on a text,
// a start mark and an end mark taken from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "online/HttpText.h"

using namespace quellox;

namespace {

// Both marks must be non-empty and occur in the text, but the end mark may stand only before the
// start mark: "a;k=5" between "k=" and ";" gives "5", while "k=5" gives nothing.
std::string PlainTextBetween(const std::string& text, const std::string& startMark, const std::string& endMark) {
  if (startMark.empty() || endMark.empty() || text.find(startMark) == std::string::npos ||
      text.find(endMark) == std::string::npos) {
    return "";
  }
  const std::string rest = text.substr(text.find(startMark) + startMark.size());
  const std::size_t end = rest.find(endMark);
  return end == std::string::npos ? rest : rest.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Short marks are more likely to turn up in the text, which gets whatever bytes they leave.
  const std::string startMark = input.ConsumeRandomLengthString(8);
  const std::string endMark = input.ConsumeRandomLengthString(4);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::string between = TextBetween(text, startMark, endMark);
  FUZZ_CHECK(between == PlainTextBetween(text, startMark, endMark));
  FUZZ_CHECK(between.empty() || text.find(between) != std::string::npos);

  const std::string value = GetReplyField(text, startMark);
  FUZZ_CHECK(value == PlainTextBetween(text, startMark + "=", ";"));
  // A value stops at the first semicolon after its mark or runs to the end of the text, so it
  // holds none itself.
  FUZZ_CHECK(value.find(';') == std::string::npos || text.find(';') < text.find(startMark + "="));
  return 0;
}
