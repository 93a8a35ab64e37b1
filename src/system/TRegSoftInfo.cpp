/*
 * Keeps settings as values under one registry key, which the constructor creates or opens. Reads
 * go through Read and then a decoder from RegValueForms; a closed key, an absent value or one of
 * another type or size all end in the caller's default. Writes are encoded first and then go
 * through Write.
 */
#include "system/TRegSoftInfo.h"

#include <utility>

#include "system/RegValueForms.h"

namespace quellox {

// KeyOpen is computed from the other three members, so they must be declared before it: members
// are initialized in declaration order.
TRegSoftInfo::TRegSoftInfo(Registry& registry, RegRoot root, std::string keyPath)
    : Reg(registry), Root(root), KeyPath(std::move(keyPath)), KeyOpen(Reg.CreateKey(Root, KeyPath)) {}

std::optional<RegValue> TRegSoftInfo::Read(const std::string& name) {
  if (!KeyOpen) {
    return std::nullopt;
  }
  return Reg.ReadValue(Root, KeyPath, name);
}

// The result of WriteValue is not passed on, so callers can't tell whether the value was stored.
void TRegSoftInfo::Write(const std::string& name, const RegValue& value) {
  if (KeyOpen) {
    Reg.WriteValue(Root, KeyPath, name, value);
  }
}

bool TRegSoftInfo::DeleteValue(const std::string& name) { return KeyOpen && Reg.DeleteValue(Root, KeyPath, name); }

bool TRegSoftInfo::ReadBool(const std::string& name, bool defaultValue) {
  const auto value = Read(name);
  const auto dword = value ? DwordOf(*value) : std::nullopt;
  return dword ? *dword != 0 : defaultValue;
}

// A stored empty text is returned as it is; the default stands in only when there is no readable
// text.
std::string TRegSoftInfo::ReadString(const std::string& name, const std::string& defaultValue) {
  const auto value = Read(name);
  auto text = value ? TextOf(*value) : std::nullopt;
  return text ? std::move(*text) : defaultValue;
}

std::int32_t TRegSoftInfo::ReadInteger(const std::string& name, std::int32_t defaultValue) {
  const auto value = Read(name);
  const auto dword = value ? DwordOf(*value) : std::nullopt;
  return dword ? static_cast<std::int32_t>(*dword) : defaultValue;
}

double TRegSoftInfo::ReadFloat(const std::string& name, double defaultValue) {
  const auto value = Read(name);
  const auto number = value ? FloatOf(*value) : std::nullopt;
  return number ? *number : defaultValue;
}

void TRegSoftInfo::WriteBool(const std::string& name, bool value) { Write(name, MakeDwordValue(value ? 1 : 0)); }

void TRegSoftInfo::WriteString(const std::string& name, const std::string& value) { Write(name, MakeSzValue(value)); }

// The sign survives the round trip: -1 is stored as 0xFFFFFFFF, and ReadInteger casts it back to
// -1.
void TRegSoftInfo::WriteInteger(const std::string& name, std::int32_t value) {
  Write(name, MakeDwordValue(static_cast<std::uint32_t>(value)));
}

void TRegSoftInfo::WriteFloat(const std::string& name, double value) { Write(name, MakeFloatValue(value)); }

}  // namespace quellox
