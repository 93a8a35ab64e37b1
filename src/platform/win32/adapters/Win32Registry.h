// The registry port on the real registry.
#pragma once

#include "ports/Registry.h"

namespace quellox {

// Keeps no state between calls: a key is named by root and path each time. Failures come back as
// false or an empty optional, without the system's error code.
class Win32Registry final : public Registry {
 public:
  bool CreateKey(RegRoot root, const std::string& keyPath) override;
  bool KeyExists(RegRoot root, const std::string& keyPath) override;
  std::optional<RegValue> ReadValue(RegRoot root, const std::string& keyPath, const std::string& name) override;
  bool WriteValue(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value) override;
  bool DeleteValue(RegRoot root, const std::string& keyPath, const std::string& name) override;
};

}  // namespace quellox
