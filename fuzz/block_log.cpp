// The block log reader on arbitrary bytes: mark detection, the code page 936 decoding
// and the three-column split. Lines are valid UTF-8 without line breaks, the columns
// put back together give the line (a caption may hold bars; the program and the time
// cannot, so the split is made at the last two), and a log written once reads back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "blocklog/BlockLog.h"
#include "platform/sim/SimLocale.h"
#include "system/Utf.h"

using namespace quellox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SimLocale locale;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = DecodeBlockLog(locale, bytes);
  for (const std::string& line : lines) {
    FUZZ_CHECK(IsValidUtf8(line));
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    const BlockColumns columns = SplitBlockLine(line);
    const std::size_t bars = std::count(line.begin(), line.end(), '|');
    if (bars == 0) {
      FUZZ_CHECK(columns.Caption.empty() && columns.ProcessName.empty() && columns.TimeText == line);
    } else if (bars == 1) {
      FUZZ_CHECK(columns.ProcessName.empty() && columns.Caption + "|" + columns.TimeText == line);
    } else {
      FUZZ_CHECK(columns.ProcessName.find('|') == std::string::npos);
      FUZZ_CHECK(columns.TimeText.find('|') == std::string::npos);
      FUZZ_CHECK(columns.Caption + "|" + columns.ProcessName + "|" + columns.TimeText == line);
    }
  }
  // Writing goes through the code page, which may turn characters into "?"; after one
  // write the log is stable.
  const std::vector<std::string> once = DecodeBlockLog(locale, EncodeBlockLog(locale, lines));
  FUZZ_CHECK(once.size() == lines.size());
  FUZZ_CHECK(DecodeBlockLog(locale, EncodeBlockLog(locale, once)) == once);
  return 0;
}
