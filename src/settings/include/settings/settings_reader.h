// The settings of one run from Quelvo.ini: the file is read once, at the first lookup, and
// every later lookup answers from what was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace settings {

// A settings file holds a few hundred bytes; anything past this is not one, and is refused
// before it is read.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1024 * 1024;

// The settings file is larger than kMaxSettingsFileBytes. The message is the run's own
// text for it.
class SettingsFileTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name part and the value part of one line.
struct KeyValue {
  std::string name;
  std::string value;
};

class SettingsReader {
 public:
  // Reads Quelvo.ini in the folder of the running program.
  SettingsReader();
  // Reads `settings_file` instead.
  explicit SettingsReader(std::filesystem::path settings_file);

  // The value of key `key` (exact case) as written after its first "=", untrimmed and
  // unescaped. The last such line of the whole file wins, whatever section it stands in.
  // Nothing when section `section` has no entry or no line names `key`. The first lookup
  // reads the file: it throws platform::FileError when the file cannot be read and
  // SettingsFileTooLarge when it is too large; a lookup after a failed read tries again.
  std::optional<std::string> find(std::string_view section, std::string_view key);

  // The file read.
  const std::filesystem::path& file() const { return settings_file_; }

  // The key names of section `section` (the first of that name, any case), in order; empty
  // when there is no such section or it holds no entry. Reads the file as find does.
  std::vector<std::string> keys_of_section(std::string_view section);

  // True when the file read is UTF-8 without a byte-order mark, holding more than ASCII, but
  // was read, as a file without a mark is, in the locale's character set (the ANSI code page
  // on Windows), which is another: its values beyond ASCII are then not as written.
  bool utf8_read_in_another_charset() const { return utf8_read_in_another_charset_; }

  // Splits at the first "=": the name before it, the value after it; no "=" gives the whole
  // line as the name.
  static KeyValue split_entry(std::string_view line);

 private:
  void load();

  std::filesystem::path settings_file_;
  bool loaded_ = false;
  bool utf8_read_in_another_charset_ = false;
  IniFile store_;
  std::map<std::string, std::string, std::less<>> last_values_;  // key name -> its last line's value
};

}  // namespace settings
