#include "main/run_settings.h"

#include "platform/files.h"
#include "platform/std_output.h"
#include "settings/settings_file.h"
#include "text/unicode.h"

namespace app {
namespace {

std::optional<std::string> find(settings::SettingsReader& reader, const SettingKey& key) {
  return reader.find(settings::kSettingsSection, key.name);
}

// What every value must be, whatever its key; then the key's own rules as it takes the value.
Refusal take(const SettingKey& key, std::string_view value, RunSettings& settings) {
  if (value.find('\0') != std::string_view::npos) return "obsahuje znak NUL";
  if (!text::is_valid_utf8(value)) return "obsahuje bajty, které nejsou platným textem UTF-8";
  if (key.max_length > 0 && text::utf16_length(value) > key.max_length)
    return "je delší než " + std::to_string(key.max_length) + " znaků";
  return key.take(value, settings);
}

// The keys of section Nastaveni that Quelvo does not know, each quoted, joined by ", ".
std::string unknown_keys(const std::vector<std::string>& names) {
  std::string unknown;
  for (const std::string& name : names) {
    if (name.empty() || find_setting_key(name)) continue;
    unknown += (unknown.empty() ? "" : ", ") + ("\"" + name + "\"");
  }
  return unknown;
}

// The problems of the keys a run of `action` takes, each with its key, in the order a run
// meets them: the required keys left empty or absent, then the values that cannot be used.
// Without `all`, the first only, and of the empty keys only those checked before connecting.
std::vector<std::pair<const SettingKey*, ResultLine>> problems(settings::SettingsReader& reader, Action action,
                                                               RunSettings& settings, bool all) {
  std::vector<std::pair<const SettingKey*, ResultLine>> found;
  for (const SettingKey& key : setting_keys()) {
    if (!takes(action, key) || !key.when_empty) continue;
    if (key.empty_checked != EmptyChecked::BeforeConnecting && !all) continue;
    if (find(reader, key).value_or("").empty()) found.push_back({&key, ResultLine{*key.when_empty, {}}});
    if (!found.empty() && !all) return found;
  }
  for (const SettingKey& key : setting_keys()) {
    if (!takes(action, key)) continue;
    const std::optional<std::string> value = find(reader, key);
    if (!value) continue;
    if (Refusal refusal = take(key, *value, settings))
      found.push_back({&key, ResultLine{Result::SettingRefused, std::string(key.name) + ": " + *refusal}});
    if (!found.empty() && !all) return found;
  }
  return found;
}

}  // namespace

std::optional<ResultLine> read_run_settings(settings::SettingsReader& reader, Action action, RunSettings& settings) {
  if (!platform::file_exists(reader.file())) return ResultLine{Result::SettingsFileMissing, {}};
  const auto found = problems(reader, action, settings, false);
  if (found.empty()) return std::nullopt;
  return found.front().second;
}

SettingsCheck check_run_settings(settings::SettingsReader& reader, RunSettings& settings) {
  SettingsCheck check;
  for (auto& [key, line] : problems(reader, Action::Check, settings, true)) {
    check.problems.push_back(std::move(line));
    if (key->connect_value != db::ConnectValue::None) check.can_connect = false;
  }
  return check;
}

std::optional<ResultLine> check_import_keys(settings::SettingsReader& reader) {
  for (const SettingKey& key : setting_keys()) {
    if (!takes(Action::NewOrder, key) || !key.when_empty || key.empty_checked != EmptyChecked::WhenImporting) continue;
    if (find(reader, key).value_or("").empty()) return ResultLine{*key.when_empty, {}};
  }
  return std::nullopt;
}

std::string setting_or_empty(settings::SettingsReader& reader, std::string_view key) noexcept {
  // A missing file is looked for, not read: a failed read throws, and the first exception
  // of a process costs a run refused at the command line a good part of its time.
  if (!platform::file_exists(reader.file())) return {};
  try {
    return reader.find(settings::kSettingsSection, key).value_or("");
  } catch (...) {
    return {};
  }
}

void explain_settings_line(settings::SettingsReader& reader, const ResultLine& line) noexcept {
  try {
    const std::string file = platform::utf8_from_path(reader.file());
    if (line.result == Result::SettingsFileMissing) {
      // An operator who started an installed copy (/usr/bin/quelvo) learns where the file belongs.
      platform::write_error_line("quelvo: no settings file " + file +
                                 " (Quelvo.ini is read from the folder of the program file: run the copy of "
                                 "the program that has it beside it)");
      return;
    }
    const SettingKey* key = setting_key_of(line.result);
    if (!key || find(reader, *key)) return;  // present and empty: the line says all
    const std::string section(settings::kSettingsSection);
    const std::vector<std::string> names = reader.keys_of_section(section);
    if (names.empty()) {
      platform::write_error_line("quelvo: " + file + " has no section [" + section + "] with settings");
      return;
    }
    std::string text = "quelvo: " + file + ": the key \"" + std::string(key->name) + "\" is missing from section [" +
                       section + "] (key names are case-sensitive)";
    if (const std::string unknown = unknown_keys(names); !unknown.empty())
      text += "; keys there that Quelvo does not know: " + unknown;
    platform::write_error_line(text);
  } catch (...) {
    // The result line has said what matters.
  }
}

}  // namespace app
