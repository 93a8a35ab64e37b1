/*
 * Converts text between UTF-8 and UTF-16, and checks or repairs UTF-8. Whatever reads UTF-8 here
 * steps through it with DecodeOne and advances by the length it reports, so checking, conversion
 * and repair agree on where a bad sequence ends. Whatever reads UTF-16 goes through one template
 * that pairs surrogates, whether the units come from a string or are put together from bytes. The
 * conversions write U+FFFD for bad input and carry on, while IsValidUtf8 stops at the first bad
 * sequence.
 */
#include "system/Utf.h"

namespace quellox {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t CodePoint;  // kReplacement for a bad sequence
  std::size_t Length;  // bytes consumed, at least 1
  bool Valid;
};

// Decodes one sequence at bytes[pos]. A bad sequence consumes its longest valid start
// (at least one byte), as the Unicode standard recommends for replacement.
Decoded DecodeOne(std::string_view bytes, std::size_t pos) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and the range
  // tests below would fail.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(pos);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t codePoint = 0;
  // The range allowed for the next continuation byte. Some lead bytes narrow it, but only for the
  // byte right after them, so the loop widens it again.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; like a stray
  // continuation byte, they count as one bad byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) {
      low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
      high = 0x9F;  // no surrogates
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;  // nothing above U+10FFFF
    }
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) {
      return {kReplacement, i, false};
    }
    const unsigned char next = at(pos + i);
    // The byte that does not fit is not consumed, as it may begin a sequence itself: E2 41 gives
    // one U+FFFD and then "A".
    if (next < low || next > high) {
      return {kReplacement, i, false};
    }
    low = 0x80;
    high = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length, true};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

template <typename UnitAt>
std::string Utf16UnitsToUtf8(std::size_t count, UnitAt unitAt) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unitAt(i);
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(unitAt(i + 1))) {
      const char16_t next = unitAt(++i);
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  const auto byteAt = [&](std::size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
  std::string out = Utf16UnitsToUtf8(bytes.size() / 2, [&](std::size_t i) {
    const char16_t first = byteAt(2 * i);
    const char16_t second = byteAt(2 * i + 1);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  });
  // The halved count above leaves an odd last byte out, so it is answered for here.
  if (bytes.size() % 2 != 0) {
    AppendUtf8(out, kReplacement);
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeOne(text, pos);
    if (!d.Valid) {
      return false;
    }
    pos += d.Length;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Valid need not be tested: a bad sequence already carries U+FFFD as its code point.
    const Decoded d = DecodeOne(text, pos);
    pos += d.Length;
    if (d.CodePoint >= 0x10000) {
      const char32_t v = d.CodePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(d.CodePoint);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return Utf16UnitsToUtf8(text.size(), [&](std::size_t i) { return text[i]; });
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = DecodeOne(bytes, pos);
    if (d.Valid) {
      out.append(bytes.substr(pos, d.Length));
    } else {
      AppendUtf8(out, kReplacement);
    }
    pos += d.Length;
  }
  return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) { return Utf16BytesToUtf8(bytes, false); }

std::string Utf16BeBytesToUtf8(std::string_view bytes) { return Utf16BytesToUtf8(bytes, true); }

}  // namespace quellox
