/*
 * Moves settings between a struct and the store by walking one table of names, members and
 * defaults. A new row is enough for defaults, loading and saving to cover a setting, since ValueOf
 * and Assign reach its member through the variant. Saving needs the settings as they were before
 * the change, to tell which rows to write.
 */
#include "app/Settings.h"

#include <type_traits>

#include "ports/MainView.h"
#include "system/DiagnosticLog.h"

namespace quellox {

namespace {

constexpr SettingRow kRows[] = {
    {"FirstTimeRun", &Settings::FirstTimeRun, 1},
    {"bBallowShown", &Settings::BalloonShown, 0},
    {kDiagnosticLogValue, &Settings::DiagnosticLog, 0},
    // DWORD values a user does not meet by accident.
    {"CheckIntervalMs", &Settings::CheckIntervalMs, kCheckIntervalMs},
    {"WindowEvents", &Settings::WindowEvents, 1},
};

// Every setting is a DWORD; a switch is 0 or 1 and reads any other number as on.
std::int32_t ValueOf(const Settings& settings, const SettingRow& row) {
  return std::visit([&](auto member) { return static_cast<std::int32_t>(settings.*member); }, row.Member);
}

void Assign(Settings& settings, const SettingRow& row, std::int32_t value) {
  std::visit(
      [&](auto member) {
        // The visitor is compiled once for each member type, so the branch is chosen at compile
        // time; a stored 5 becomes true for a switch but stays 5 for a number.
        if constexpr (std::is_same_v<decltype(member), bool Settings::*>) {
          settings.*member = value != 0;
        } else {
          settings.*member = value;
        }
      },
      row.Member);
}

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

Settings DefaultSettings() {
  Settings settings;
  for (const SettingRow& row : kRows) Assign(settings, row, row.Default);
  return settings;
}

Settings LoadSettings(TAbstractInfo& store) {
  Settings settings;
  for (const SettingRow& row : kRows) Assign(settings, row, store.ReadInteger(row.Value, row.Default));
  return settings;
}

void SaveSettings(TAbstractInfo& store, const Settings& settings, const Settings& before) {
  for (const SettingRow& row : kRows) {
    // Both sides go through ValueOf, so switches compare as 0 or 1.
    if (ValueOf(settings, row) != ValueOf(before, row)) store.WriteInteger(row.Value, ValueOf(settings, row));
  }
}

}  // namespace quellox
