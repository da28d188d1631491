// A run's reading of Quelvo.ini through the key table (settings_keys.h): the values checked
// before anything is sent and taken into RunSettings, and what standard error says about a
// key the file lacks. A value that would reach the server other than as written is refused
// with a line naming its key, instead of arriving cut or changed (a NUL ended a batch early)
// or changing the connection string (a driver name with ";" adds attributes of its own).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/action.h"
#include "main/result_lines.h"
#include "main/settings_keys.h"
#include "settings/settings_reader.h"

namespace app {

// Takes the keys a run of `action` reads into `settings`. The line that ends the run: that
// of a missing settings file (10), then that of a required key checked before connecting that is empty or absent (codes 11 to 16;
// an absent key is as unusable as an empty one), then that of a value that cannot be used
// (17), each in the table's order; nothing when the run goes on. Throws what the reader
// throws (an unreadable or oversized file).
std::optional<ResultLine> read_run_settings(settings::SettingsReader& reader, Action action, RunSettings& settings);

// What a check of the settings found: the line of each key that is empty or absent though
// required (codes 11 to 16, 111, 112), then that of each value that cannot be used (17), in
// the table's order; none when the settings are fine.
struct SettingsCheck {
  std::vector<ResultLine> problems;
  bool can_connect = true;  // no problem with a key the connection takes
};
// Takes every key into `settings` as read_run_settings does for an action that reads them
// all, but goes on past a problem. Throws what the reader throws; the caller has found the
// file there.
SettingsCheck check_run_settings(settings::SettingsReader& reader, RunSettings& settings);

// The line of the first key that the import needs and the file leaves empty or absent (111,
// 112), for when the import begins; nothing when there is none.
std::optional<ResultLine> check_import_keys(settings::SettingsReader& reader);

// The value of `key` for what must not fail (the run log, the check of where an import's
// result goes): empty when the settings file is missing or unreadable, or lacks the key.
std::string setting_or_empty(settings::SettingsReader& reader, std::string_view key) noexcept;

// Tells the operator on standard error what a line about the settings cannot say: which
// settings file was looked for, a missing section, a missing or misspelt key.
void explain_settings_line(settings::SettingsReader& reader, const ResultLine& line) noexcept;

}  // namespace app
