#include "settings/settings_reader.h"

#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"

namespace settings {

SettingsReader::SettingsReader() : settings_file_(platform::program_folder() / kSettingsFileName) {}

SettingsReader::SettingsReader(std::filesystem::path settings_file) : settings_file_(std::move(settings_file)) {}

void SettingsReader::load() {
  if (loaded_) return;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(settings_file_, ec);
  // A size that cannot be told is left to the read, which says why.
  if (!ec && size > kMaxSettingsFileBytes) throw SettingsFileTooLarge("Soubor Quelvo.ini je větší než 1 MB");
  const std::string bytes = platform::read_file_bytes(settings_file_);
  utf8_read_in_another_charset_ = platform::utf8_read_in_another_charset(bytes);
  store_.set_lines(platform::split_lines(platform::decode_text(bytes)));
  IniFile::Lines lines;
  store_.get_lines(lines);
  last_values_.clear();
  for (auto& line : lines) {
    KeyValue pair = split_entry(line);
    last_values_[std::move(pair.name)] = std::move(pair.value);
  }
  loaded_ = true;
}

std::optional<std::string> SettingsReader::find(std::string_view section, std::string_view key) {
  load();
  if (!store_.section_exists(section)) return std::nullopt;
  const auto found = last_values_.find(key);
  if (found == last_values_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> SettingsReader::keys_of_section(std::string_view section) {
  load();
  IniFile::Lines names;
  store_.read_section(section, names);
  return names;
}

KeyValue SettingsReader::split_entry(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

}  // namespace settings
