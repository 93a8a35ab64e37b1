// The registry of the current user, in its raw stored forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quellox {

enum class RegRoot { CurrentUser, LocalMachine };

// Registry value types by their Windows numbers.
enum class RegType : unsigned {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  MultiSz = 7,
  Qword = 11,
};

struct RegValue {
  RegType Type = RegType::None;
  std::vector<unsigned char> Data;  // as stored: REG_SZ is UTF-16 LE with its terminator
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens keyPath under root with full access, creating it when missing.
  virtual bool CreateKey(RegRoot root, const std::string& keyPath) = 0;
  // Only the tests ask.
  virtual bool KeyExists(RegRoot root, const std::string& keyPath) = 0;
  // nullopt when the key or the value does not exist or cannot be read.
  virtual std::optional<RegValue> ReadValue(RegRoot root, const std::string& keyPath, const std::string& name) = 0;
  virtual bool WriteValue(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value) = 0;
  // True when the value existed and was deleted.
  virtual bool DeleteValue(RegRoot root, const std::string& keyPath, const std::string& name) = 0;
};

}  // namespace quellox
