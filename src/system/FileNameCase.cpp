#include "system/FileNameCase.h"

#include <algorithm>

#include "system/Utf.h"

namespace quellox {
namespace {

FileNameOrder gOrder = &BuiltInFileNameOrder;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr unsigned UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int CompareAscii(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned x = UpperAscii(static_cast<unsigned char>(a[i]));
    const unsigned y = UpperAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Pairs laid out capital, small, capital, small: the small ones are those of the given parity.
constexpr bool InPairs(char16_t c, char16_t first, char16_t last, unsigned smallParity) {
  return c >= first && c <= last && (c & 1u) == smallParity;
}

char16_t Upper(char16_t c) {
  if (c < 0x80) return static_cast<char16_t>(UpperAscii(static_cast<unsigned char>(c)));
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    return c;
  }
  // Latin Extended-A; the dotless i, the long s and the kra are left as they are.
  if (InPairs(c, 0x100, 0x12F, 1) || InPairs(c, 0x132, 0x137, 1) || InPairs(c, 0x139, 0x148, 0) ||
      InPairs(c, 0x14A, 0x177, 1) || InPairs(c, 0x179, 0x17E, 0)) {
    return c - 1;
  }
  // Greek and Coptic; the final sigma is left as it is.
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  if (InPairs(c, 0x370, 0x373, 1) || InPairs(c, 0x376, 0x377, 1) || InPairs(c, 0x3D8, 0x3EF, 1)) return c - 1;
  if (c >= 0x37B && c <= 0x37D) return c + 0x82;
  if (c == 0x3F3) return 0x37F;
  if (c == 0x3D7) return 0x3CF;
  if (c == 0x3F2) return 0x3F9;
  if (c == 0x3F8 || c == 0x3FB) return c - 1;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (InPairs(c, 0x460, 0x481, 1) || InPairs(c, 0x48A, 0x4BF, 1) || InPairs(c, 0x4C1, 0x4CE, 0) ||
      InPairs(c, 0x4D0, 0x52F, 1)) {
    return c - 1;
  }
  if (c == 0x4CF) return 0x4C0;
  // Armenian, full-width Latin.
  if (c >= 0x561 && c <= 0x586) return c - 0x30;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

}  // namespace

int BuiltInFileNameOrder(std::string_view a, std::string_view b) {
  const std::u16string x = Utf8ToUtf16(a);
  const std::u16string y = Utf8ToUtf16(b);
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t p = Upper(x[i]);
    const char16_t q = Upper(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

void UseFileNameOrder(FileNameOrder order) { gOrder = order != nullptr ? order : &BuiltInFileNameOrder; }

int CompareFileNames(std::string_view a, std::string_view b) {
  // Upper-cased ASCII orders the same in UTF-8 bytes as in UTF-16 units, so the two paths
  // agree wherever they meet.
  if (IsAscii(a) && IsAscii(b)) return CompareAscii(a, b);
  return gOrder(a, b);
}

}  // namespace quellox
