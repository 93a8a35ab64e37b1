// The stored forms of registry values: DWORD, UTF-16 text and 8-byte doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/Registry.h"

namespace quellox {

RegValue MakeDwordValue(std::uint32_t value);
// REG_SZ: UTF-16 LE with its terminating zero.
RegValue MakeSzValue(std::string_view utf8);
// REG_BINARY: the IEEE 754 double, 8 bytes little-endian.
RegValue MakeFloatValue(double value);

// nullopt unless a REG_DWORD of exactly 4 bytes.
std::optional<std::uint32_t> DwordOf(const RegValue& value);
// nullopt unless REG_SZ or REG_EXPAND_SZ; the text up to its first zero character.
std::optional<std::string> TextOf(const RegValue& value);
// nullopt unless a REG_BINARY of exactly 8 bytes.
std::optional<double> FloatOf(const RegValue& value);

}  // namespace quellox
