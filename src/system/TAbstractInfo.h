// The settings interface: named values read with a default at every call site.
#pragma once

#include <cstdint>
#include <string>

namespace quellox {

class TAbstractInfo {
 public:
  virtual ~TAbstractInfo() = default;

  // True when the value existed and was deleted.
  virtual bool DeleteValue(const std::string& name) = 0;
  virtual bool ReadBool(const std::string& name, bool defaultValue) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& defaultValue) = 0;
  virtual std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) = 0;
  virtual double ReadFloat(const std::string& name, double defaultValue) = 0;
  // A refused write is dropped silently.
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteInteger(const std::string& name, std::int32_t value) = 0;
  virtual void WriteFloat(const std::string& name, double value) = 0;
};

}  // namespace quellox
