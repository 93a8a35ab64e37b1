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

std::string AutoStartCommand(const std::string& exePath) { return "\"" + exePath + "\""; }

void SetAutoStart(Registry& registry, const std::string& valueName, bool on, const std::string& exePath) {
  if (!registry.CreateKey(RegRoot::CurrentUser, kRunKeyPath)) {
    return;
  }
  if (on) {
    const std::string command = AutoStartCommand(exePath);
    // A non-text value reads as empty, so switching on replaces it with the command.
    if (ReadRunText(registry, valueName) != command) {
      registry.WriteValue(RegRoot::CurrentUser, kRunKeyPath, valueName, MakeSzValue(command));
    }
  } else {
    registry.DeleteValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  }
}

void QuoteAutoStart(Registry& registry, const std::string& valueName) {
  const auto value = registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  if (!value || value->Type != RegType::Sz) return;
  const std::optional<std::string> text = TextOf(*value);
  if (!text || text->empty() || text->front() == '"') return;
  registry.WriteValue(RegRoot::CurrentUser, kRunKeyPath, valueName, MakeSzValue(AutoStartCommand(*text)));
}

}  // namespace quellox
