// An INI store that programs managing Quelvo.ini edit and save: the settings file's own
// store (settings::IniFile) with typed reads and writes, section and key maintenance and
// saving in a chosen encoding. The program itself only reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_file.h"
#include "text/date_time.h"

namespace extras {

// Trims blanks and control characters from `setting` (uses `fallback` when nothing is
// left), turns the first "," into "." and parses a decimal number into `number`. True when
// the whole text is a number; `number` is meaningful only then. Never throws.
bool parse_float_setting(std::string_view setting, double& number, std::string_view fallback);

// Lookups as settings::IniFile's. Not thread-safe.
class EditableIniFile : public settings::IniFile {
 public:
  using settings::IniFile::IniFile;

  // Writes text() in `encoding` (an iconv name; the locale's set when empty; UTF-8 and
  // UTF-16 get a byte-order mark). Throws platform::FileError when it cannot be written,
  // std::runtime_error for an encoding the system does not know.
  void save_to_file(const std::filesystem::path& path, const std::string& encoding = {}) const;
  // get_lines() joined, each line ended by CR LF.
  std::string text() const;

  bool value_exists(std::string_view section_name, std::string_view key) const;
  void read_sections(Lines& lines) const;
  void read_section_values(std::string_view section_name, Lines& lines) const;
  void write_section_values(std::string_view section_name, const Lines& lines);
  void delete_key(std::string_view section_name, std::string_view key);
  void erase_section(std::string_view section_name);
  // Empty prefix: clear(). Otherwise removes the sections whose name begins (keep_matching)
  // or does not begin with `prefix`, compared case-sensitively.
  void erase_sections(std::string_view prefix, bool keep_matching);

  // Reads never throw; a missing section or key gives `fallback`.
  std::string read_string(std::string_view section_name, std::string_view key, std::string_view fallback) const;
  void write_string(std::string_view section_name, std::string_view key, std::string_view value);
  text::DateTime read_date_time(std::string_view section_name, std::string_view key, text::DateTime fallback) const;
  text::DateTime read_date(std::string_view section_name, std::string_view key, text::DateTime fallback) const;
  text::DateTime read_time(std::string_view section_name, std::string_view key, text::DateTime fallback) const;
  double read_float(std::string_view section_name, std::string_view key, double fallback) const;
  // Decimal or "0x" hexadecimal, within the 32-bit range; `fallback` otherwise.
  int read_integer(std::string_view section_name, std::string_view key, int fallback) const;
  bool read_bool(std::string_view section_name, std::string_view key, bool fallback) const;
  void write_date(std::string_view section_name, std::string_view key, text::DateTime value);
  void write_date_time(std::string_view section_name, std::string_view key, text::DateTime value);
  void write_time(std::string_view section_name, std::string_view key, text::DateTime value);
  void write_float(std::string_view section_name, std::string_view key, double value);
  void write_integer(std::string_view section_name, std::string_view key, int value);
  void write_bool(std::string_view section_name, std::string_view key, bool value);
  // Bytes stored as upper-case hexadecimal; reading stops at the first pair that is not hex.
  std::string read_bytes(std::string_view section_name, std::string_view key) const;
  void write_bytes(std::string_view section_name, std::string_view key, std::string_view bytes);
  // Sections named `section_name` + "\" + sub-name: the sub-names in order, each once in any
  // letter case; only the first level unless `recurse`. An empty `section_name` lists the top.
  void read_sub_sections(std::string_view section_name, Lines& lines, bool recurse = false) const;

 private:
  // The position of the first entry named `key` (any letter case).
  static std::optional<std::size_t> find_key(const Lines& entries, std::string_view key);
  // The entries of the first section of that name, added when there is none.
  Lines& section_for_writing(std::string_view name);
};

}  // namespace extras
