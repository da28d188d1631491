// An INI text held in memory by section and key, loaded and saved only as a whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/date_time.h"

namespace settings {

// Escapes every LF not directly preceded by CR as " \n" (blank, backslash, n), so that a
// lone LF inside a loaded text stays part of a value instead of ending a line.
std::string escape_lone_line_feeds(std::string_view source);

// Trims blanks and control characters from `setting` (uses `fallback` when nothing is
// left), turns the first "," into "." and parses a decimal number into `number`. True when
// the whole text is a number; `number` is meaningful only then. Never throws.
bool parse_float_setting(std::string_view setting, double& number, std::string_view fallback);

// Sections and keys are found case-insensitively, the first occurrence winning. A keyed
// entry is stored as "name=value": the name trimmed, the value exactly as it followed the
// first "=" of its line, still escaped (" \n" for a line break, "\\" for a backslash).
// Not thread-safe.
//
// The program itself only loads a settings file and reads it (SettingsReader). Saving,
// the editing operations and the typed reads and writes are the programmatic interface for
// programs that manage Quelvo.ini; tests/settings/ini_file_test.cpp covers them.
class IniFile {
 public:
  using Lines = std::vector<std::string>;

  // An empty store loaded from the INI text `ini_text`.
  explicit IniFile(std::string_view ini_text = {});

  // Replaces the content with the file's (byte-order mark, else the locale's character
  // set). Throws platform::FileError when it cannot be read; the content is then kept.
  void load_from_file(const std::filesystem::path& path);
  // Writes text() in `encoding` (an iconv name; the locale's set when empty; UTF-8 and
  // UTF-16 get a byte-order mark). Throws platform::FileError when it cannot be written,
  // std::runtime_error for an encoding the system does not know.
  void save_to_file(const std::filesystem::path& path, const std::string& encoding = {}) const;

  void set_text(std::string_view ini_text);
  void set_lines(const Lines& lines);
  std::string text() const;
  // Appends "[name]", the entry lines as stored and an empty line, for every section.
  void get_lines(Lines& lines) const;
  void clear();

  // A section counts as present only when it holds at least one entry.
  bool section_exists(std::string_view section_name) const;
  bool value_exists(std::string_view section_name, std::string_view key) const;
  void read_section(std::string_view section_name, Lines& lines) const;
  void read_sections(Lines& lines) const;
  void read_section_values(std::string_view section_name, Lines& lines) const;
  void write_section_values(std::string_view section_name, const Lines& lines);
  // Appends a new, empty section (also when one of that name exists) and gives its entries,
  // valid until the next change of the sections.
  Lines& add_section(std::string_view section_name);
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

  // Set by every change through the editing operations, cleared by every load.
  bool changed() const { return changed_; }

 private:
  struct StoredSection {
    std::string name;
    Lines entries;
  };
  const StoredSection* find_section(std::string_view name) const;
  StoredSection* find_section(std::string_view name);
  Lines& section_for_writing(std::string_view name);

  std::vector<StoredSection> sections_;
  bool changed_ = false;
};

}  // namespace settings
