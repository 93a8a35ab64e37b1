// The program's own settings: values of the settings key, one row each, walked by load
// and save, so a setting's value name and default are written in one place.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "system/TAbstractInfo.h"

namespace quellox {

struct Settings {
  bool FirstTimeRun = false;         // the first start's notice and autostart are still to come
  bool BalloonShown = false;         // the tray's "minimized to here" balloon was shown once
  bool DiagnosticLog = false;        // the diagnostic log also goes to a file
  std::int32_t CheckIntervalMs = 0;  // for tests; the timer never runs faster than kCheckIntervalMs
  bool WindowEvents = false;         // off leaves blocking to the check timer alone
  friend bool operator==(const Settings&, const Settings&) = default;
};

struct SettingRow {
  const char* Value;  // the registry value's name
  std::variant<bool Settings::*, std::int32_t Settings::*> Member;
  std::int32_t Default;  // for a bool, 0 or 1
};

std::span<const SettingRow> SettingRows();
Settings DefaultSettings();
// A value that is missing or of another type reads as its row's default.
Settings LoadSettings(TAbstractInfo& store);
// Writes the rows whose value differs from before: a value the user never changed stays
// unwritten, so that a later version's default reaches them.
void SaveSettings(TAbstractInfo& store, const Settings& settings, const Settings& before);

}  // namespace quellox
