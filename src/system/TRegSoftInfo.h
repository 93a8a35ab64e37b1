// Settings kept as values of one registry key.
#pragma once

#include <optional>
#include <string>

#include "ports/Registry.h"
#include "system/TAbstractInfo.h"

namespace quellox {

// Where the program keeps its settings, under HKEY_CURRENT_USER.
inline constexpr const char* kSettingsKey = "SOFTWARE\\quellox";

class TRegSoftInfo : public TAbstractInfo {
 public:
  // Creates the key when missing. If that fails, reads give their defaults and writes do nothing.
  TRegSoftInfo(Registry& registry, RegRoot root, std::string keyPath);

  bool DeleteValue(const std::string& name) override;
  bool ReadBool(const std::string& name, bool defaultValue) override;
  std::string ReadString(const std::string& name, const std::string& defaultValue) override;
  std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) override;
  double ReadFloat(const std::string& name, double defaultValue) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteString(const std::string& name, const std::string& value) override;
  void WriteInteger(const std::string& name, std::int32_t value) override;
  void WriteFloat(const std::string& name, double value) override;

 private:
  std::optional<RegValue> Read(const std::string& name);
  void Write(const std::string& name, const RegValue& value);

  Registry& Reg;
  RegRoot Root;
  std::string KeyPath;
  bool KeyOpen;
};

}  // namespace quellox
