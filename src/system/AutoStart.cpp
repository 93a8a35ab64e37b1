#include "system/AutoStart.h"

#include "system/RegValueForms.h"

namespace quellox {

namespace {

std::string ReadRunText(Registry& registry, const std::string& valueName) {
  const auto value = registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  const auto text = value ? TextOf(*value) : std::nullopt;
  return text.value_or(std::string());
}

}  // namespace

bool IsAutoStartOn(Registry& registry, const std::string& valueName) {
  registry.CreateKey(RegRoot::CurrentUser, kRunKeyPath);
  return !ReadRunText(registry, valueName).empty();
}

void SetAutoStart(Registry& registry, const std::string& valueName, bool on, const std::string& command) {
  if (!registry.CreateKey(RegRoot::CurrentUser, kRunKeyPath)) {
    return;
  }
  if (on) {
    // A non-text value reads as empty, so switching on replaces it with the command.
    if (ReadRunText(registry, valueName) != command) {
      registry.WriteValue(RegRoot::CurrentUser, kRunKeyPath, valueName, MakeSzValue(command));
    }
  } else {
    registry.DeleteValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  }
}

}  // namespace quellox
