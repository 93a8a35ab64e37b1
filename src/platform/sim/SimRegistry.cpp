/*
 * Stores the registry as one flat map from root and folded path to a key's values. There is no
 * real tree: parents exist because Create adds an entry for each prefix of a path. FindKey does
 * the folding for every key lookup, and value names are folded the same way. The port's writing
 * methods obey the fault switches, while PutRaw and GetRaw go straight to the map.
 */
#include "platform/sim/SimRegistry.h"

#include "system/StringFunctions.h"

namespace quellox {

// For "Software\App\Run" this adds "software", "software\app" and "software\app\run". try_emplace
// leaves a key that is already there with its values.
void SimRegistry::Create(RegRoot root, const std::string& keyPath) {
  const std::string folded = LowerAscii(keyPath);
  for (std::size_t end = folded.find('\\'); end != std::string::npos; end = folded.find('\\', end + 1)) {
    Keys.try_emplace({root, folded.substr(0, end)});
  }
  Keys.try_emplace({root, folded});
}

SimRegistry::Key* SimRegistry::FindKey(RegRoot root, const std::string& keyPath) {
  const auto found = Keys.find({root, LowerAscii(keyPath)});
  return found == Keys.end() ? nullptr : &found->second;
}

const SimRegistry::Key* SimRegistry::FindKey(RegRoot root, const std::string& keyPath) const {
  const auto found = Keys.find({root, LowerAscii(keyPath)});
  return found == Keys.end() ? nullptr : &found->second;
}

bool SimRegistry::CreateKey(RegRoot root, const std::string& keyPath) {
  if (FailCreateKey) {
    return false;
  }
  Create(root, keyPath);
  return true;
}

bool SimRegistry::KeyExists(RegRoot root, const std::string& keyPath) { return FindKey(root, keyPath) != nullptr; }

std::optional<RegValue> SimRegistry::ReadValue(RegRoot root, const std::string& keyPath, const std::string& name) {
  return GetRaw(root, keyPath, name);
}

bool SimRegistry::WriteValue(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value) {
  Key* key = FindKey(root, keyPath);
  if (FailWrites || key == nullptr) {
    return false;
  }
  // Keeps the first spelling of the name: writing "Path" and then "PATH" leaves one value named
  // "Path" with the new data.
  auto [entry, inserted] = key->try_emplace(LowerAscii(name), NamedValue{name, value});
  if (!inserted) {
    entry->second.Value = value;
  }
  ++Changes;
  return true;
}

bool SimRegistry::DeleteValue(RegRoot root, const std::string& keyPath, const std::string& name) {
  Key* key = FindKey(root, keyPath);
  // The fault and the missing key are tested before the erase, so a refused call removes nothing.
  // Deleting an absent value also fails and is not counted.
  if (FailWrites || key == nullptr || key->erase(LowerAscii(name)) == 0) {
    return false;
  }
  ++Changes;
  return true;
}

// Creates the key first, so the lookup cannot return null. Unlike WriteValue it replaces the
// stored spelling too, and it leaves ChangeCount alone.
void SimRegistry::PutRaw(RegRoot root, const std::string& keyPath, const std::string& name, const RegValue& value) {
  Create(root, keyPath);
  (*FindKey(root, keyPath))[LowerAscii(name)] = NamedValue{name, value};
}

std::optional<RegValue> SimRegistry::GetRaw(RegRoot root, const std::string& keyPath, const std::string& name) const {
  const Key* key = FindKey(root, keyPath);
  if (key == nullptr) {
    return std::nullopt;
  }
  const auto found = key->find(LowerAscii(name));
  if (found == key->end()) {
    return std::nullopt;
  }
  return found->second.Value;
}

// Gives the stored spelling, not the folded map key; a missing key gives an empty list.
std::vector<std::string> SimRegistry::ValueNames(RegRoot root, const std::string& keyPath) const {
  std::vector<std::string> names;
  if (const Key* key = FindKey(root, keyPath)) {
    for (const auto& [folded, entry] : *key) {
      names.push_back(entry.Name);
    }
  }
  return names;
}

}  // namespace quellox
