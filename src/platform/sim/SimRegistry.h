// An in-memory registry. Key and value names compare without ASCII letter case, as on Windows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/Registry.h"

namespace quellox {

class SimRegistry : public Registry {
 public:
  // Creates every missing key on the path, like RegCreateKeyEx.
  bool CreateKey(RegRoot root, const std::string& keyPath) override;
  bool KeyExists(RegRoot root, const std::string& keyPath) override;
  std::optional<RegValue> ReadValue(RegRoot root, const std::string& keyPath, const std::string& name) override;
  // Fails when the key does not exist.
  bool WriteValue(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value) override;
  bool DeleteValue(RegRoot root, const std::string& keyPath, const std::string& name) override;

  // Faults: CreateKey answers false (and creates nothing), even for an existing key.
  void SetFailCreateKey(bool fail) { FailCreateKey = fail; }
  // Faults: WriteValue and DeleteValue answer false and change nothing.
  void SetFailWrites(bool fail) { FailWrites = fail; }

  // Inspection, bypassing the faults. PutRaw creates the key.
  void PutRaw(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value);
  std::optional<RegValue> GetRaw(RegRoot root, const std::string& keyPath, const std::string& name) const;
  // Value names of a key as first written, in no particular order.
  std::vector<std::string> ValueNames(RegRoot root, const std::string& keyPath) const;
  // Successful WriteValue and DeleteValue calls so far.
  int ChangeCount() const { return Changes; }

 private:
  struct NamedValue {
    std::string Name;
    RegValue Value;
  };
  using Key = std::map<std::string, NamedValue>;  // by folded name

  void Create(RegRoot root, const std::string& keyPath);
  Key* FindKey(RegRoot root, const std::string& keyPath);
  const Key* FindKey(RegRoot root, const std::string& keyPath) const;

  std::map<std::pair<RegRoot, std::string>, Key> Keys;  // by folded path
  bool FailCreateKey = false;
  bool FailWrites = false;
  int Changes = 0;
};

}  // namespace quellox
