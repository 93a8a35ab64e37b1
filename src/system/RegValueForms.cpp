/*
 * Converts between C++ values and the typed raw bytes the registry stores. The Make functions
 * build the bytes lowest first, whatever the host's byte order, and the Of functions check type
 * and size before they read, giving nullopt on a mismatch.
 */
#include "system/RegValueForms.h"

#include <bit>

#include "system/Utf.h"

namespace quellox {

namespace {

// 0x12345678 is appended as 78 56 34 12.
template <typename Unsigned>
void AppendLittleEndian(std::vector<unsigned char>& out, Unsigned value) {
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
}

// data must hold at least sizeof(Unsigned) bytes; the callers check the exact size first, as
// nothing is checked here.
template <typename Unsigned>
Unsigned ReadLittleEndian(const std::vector<unsigned char>& data) {
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    // Widened before the shift, since an unsigned char promotes only to int, too narrow for the
    // upper bytes of a 64-bit value.
    value |= static_cast<Unsigned>(data[i]) << (8 * i);
  }
  return value;
}

}  // namespace

RegValue MakeDwordValue(std::uint32_t value) {
  RegValue result{RegType::Dword, {}};
  AppendLittleEndian(result.Data, value);
  return result;
}

RegValue MakeSzValue(std::string_view utf8) {
  RegValue result{RegType::Sz, {}};
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    AppendLittleEndian(result.Data, static_cast<std::uint16_t>(unit));
  }
  AppendLittleEndian(result.Data, std::uint16_t{0});
  return result;
}

RegValue MakeFloatValue(double value) {
  RegValue result{RegType::Binary, {}};
  AppendLittleEndian(result.Data, std::bit_cast<std::uint64_t>(value));
  return result;
}

std::optional<std::uint32_t> DwordOf(const RegValue& value) {
  if (value.Type != RegType::Dword || value.Data.size() != 4) {
    return std::nullopt;
  }
  return ReadLittleEndian<std::uint32_t>(value.Data);
}

std::optional<std::string> TextOf(const RegValue& value) {
  if (value.Type != RegType::Sz && value.Type != RegType::ExpandSz) {
    return std::nullopt;
  }
  std::u16string text;
  // Stops before an odd last byte, so a value of 5 bytes yields at most two units; a missing
  // terminator is accepted.
  for (std::size_t i = 0; i + 1 < value.Data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value.Data[i] | (value.Data[i + 1] << 8));
    if (unit == 0) {
      break;
    }
    text += unit;
  }
  return Utf16ToUtf8(text);
}

std::optional<double> FloatOf(const RegValue& value) {
  if (value.Type != RegType::Binary || value.Data.size() != 8) {
    return std::nullopt;
  }
  return std::bit_cast<double>(ReadLittleEndian<std::uint64_t>(value.Data));
}

}  // namespace quellox
