// An INI text held in memory by section and key, loaded as a whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Escapes every LF not directly preceded by CR as " \n" (blank, backslash, n), so that a
// lone LF inside a loaded text stays part of a value instead of ending a line.
std::string escape_lone_line_feeds(std::string_view source);

// Sections and keys are found case-insensitively, the first occurrence winning. A keyed
// entry is stored as "name=value": the name trimmed, the value exactly as it followed the
// first "=" of its line, still escaped (" \n" for a line break, "\\" for a backslash).
// Not thread-safe.
//
// This is what the program reads a settings file with (SettingsReader); saving, editing and
// typed values are extras::EditableIniFile's, for programs that manage Quelvo.ini.
class IniFile {
 public:
  using Lines = std::vector<std::string>;

  // An empty store loaded from the INI text `ini_text`.
  explicit IniFile(std::string_view ini_text = {});

  // Replaces the content with the file's (byte-order mark, else the locale's character
  // set). Throws platform::FileError when it cannot be read; the content is then kept.
  void load_from_file(const std::filesystem::path& path);
  void set_text(std::string_view ini_text);
  void set_lines(const Lines& lines);
  // Appends "[name]", the entry lines as stored and an empty line, for every section.
  void get_lines(Lines& lines) const;
  void clear();

  // A section counts as present only when it holds at least one entry.
  bool section_exists(std::string_view section_name) const;
  // The names of the section's entries, in order ("" for a line without "=").
  void read_section(std::string_view section_name, Lines& lines) const;
  // Appends a new, empty section (also when one of that name exists) and gives its entries,
  // valid until the next change of the sections.
  Lines& add_section(std::string_view section_name);

  // Set by every change (clear, add_section and the editing of EditableIniFile), cleared by
  // every load.
  bool changed() const { return changed_; }

 protected:
  struct StoredSection {
    std::string name;
    Lines entries;
  };
  // The name part of an entry line; nothing when the line has no "=".
  static std::optional<std::string_view> entry_name(std::string_view line);
  const StoredSection* find_section(std::string_view name) const;
  StoredSection* find_section(std::string_view name);
  std::vector<StoredSection>& sections() { return sections_; }
  const std::vector<StoredSection>& sections() const { return sections_; }
  void mark_changed() { changed_ = true; }

 private:
  std::vector<StoredSection> sections_;
  bool changed_ = false;
};

}  // namespace settings
