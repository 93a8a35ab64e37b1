/*
 * Manages two registry values of the same name: the Run command that starts the program, and the
 * StartupApproved record that can switch it off. Switching on writes the first and removes a
 * disabling second; switching off deletes both. The query reports on only when the command names
 * the given path and no record disables it.
 */
#include "system/AutoStart.h"

#include "system/RegValueForms.h"
#include "system/StringFunctions.h"

namespace quellox {

namespace {

std::string ReadRunText(Registry& registry, const std::string& valueName) {
  const auto value = registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  const auto text = value ? TextOf(*value) : std::nullopt;
  return text.value_or(std::string());
}

// The program a Run text starts: the text without its quotes.
std::string_view RunProgram(std::string_view text) {
  // A lone quote is both front and back; without the length test, size() - 2 would wrap around.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

bool IsAutoStartDisabledByUser(Registry& registry, const std::string& valueName) {
  // A missing record, another type or empty data counts as not switched off. Only the lowest bit
  // decides: 03 & 1 is 1, 02 & 1 is 0.
  const auto value = registry.ReadValue(RegRoot::CurrentUser, kStartupApprovedRunPath, valueName);
  // 02 (or 06) on, 03 (or 07) off, then the time of the switch; an odd first byte is off.
  return value && value->Type == RegType::Binary && !value->Data.empty() && (value->Data[0] & 1) != 0;
}

bool IsAutoStartOn(Registry& registry, const std::string& valueName, const std::string& exePath) {
  registry.CreateKey(RegRoot::CurrentUser, kRunKeyPath);
  const std::string text = ReadRunText(registry, valueName);
  return !text.empty() && EqualsNoCase(RunProgram(text), exePath) && !IsAutoStartDisabledByUser(registry, valueName);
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
    if (IsAutoStartDisabledByUser(registry, valueName)) {
      registry.DeleteValue(RegRoot::CurrentUser, kStartupApprovedRunPath, valueName);
    }
  } else {
    registry.DeleteValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
    registry.DeleteValue(RegRoot::CurrentUser, kStartupApprovedRunPath, valueName);
  }
}

void QuoteAutoStart(Registry& registry, const std::string& valueName) {
  const auto value = registry.ReadValue(RegRoot::CurrentUser, kRunKeyPath, valueName);
  if (!value || value->Type != RegType::Sz) return;
  const std::optional<std::string> text = TextOf(*value);
  // A leading quote marks the text as already quoted, so running this again changes nothing: C:\A
  // B\x.exe gains its quotes once.
  if (!text || text->empty() || text->front() == '"') return;
  registry.WriteValue(RegRoot::CurrentUser, kRunKeyPath, valueName, MakeSzValue(AutoStartCommand(*text)));
}

}  // namespace quellox
