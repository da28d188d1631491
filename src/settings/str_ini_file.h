// An INI text held in memory by section and key, loaded and saved only as a whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/date_time.h"

// Replaces every occurrence of `Vzor` in `S` by `Nahrada`, left to right, without overlaps
// and without searching replaced text again. An empty `Vzor` is never found.
std::string FastStringReplace(std::string_view S, std::string_view Vzor, std::string_view Nahrada);

// Escapes every LF not directly preceded by CR as " \n" (blank, backslash, n), so that a
// lone LF inside a loaded text stays part of a value instead of ending a line.
std::string KorekceOdradkovani(std::string_view S);

// Parses "yyyymmdd", "hh:nn:ss", "yyyymmdd hh:nn:ss" or "yyyymmdd hh:nn:ss.zzz" (years 1 to
// 3999); `Default` for anything else, including dates that do not exist. Never throws.
db::DateTime SQLStrToDateTime(std::string_view S, db::DateTime Default);

// Trims blanks and control characters from `S` (uses `def` when nothing is left), turns the
// first "," into "." and parses a decimal number into `N`. True when the whole text is a
// number; `N` is meaningful only then. Never throws.
bool StringIsNum(std::string_view S, double& N, std::string_view def);

// Sections and keys are found case-insensitively, the first occurrence winning. A keyed
// entry is stored as "name=value": the name trimmed, the value exactly as it followed the
// first "=" of its line, still escaped (" \n" for a line break, "\\" for a backslash).
// Not thread-safe.
class TStrIniFile {
 public:
  using Strings = std::vector<std::string>;

  // An empty store loaded from the INI text `S`.
  explicit TStrIniFile(std::string_view S = {});

  // Replaces the content with the file's (byte-order mark, else the locale's character
  // set). Throws platform::EFileError when it cannot be read; the content is then kept.
  void LoadFromFile(const std::filesystem::path& aFileName);
  // Writes GetString in `aEncoding` (an iconv name; the locale's set when empty; UTF-8 and
  // UTF-16 get a byte-order mark). Throws platform::EFileError when it cannot be written,
  // std::runtime_error for an encoding the system does not know.
  void SaveToFile(const std::filesystem::path& aFileName, const std::string& aEncoding = {}) const;
  void UpdateFile() const {}  // saving happens only through SaveToFile

  void SetString(std::string_view S);
  void SetStrings(const Strings& List);
  std::string GetString() const;
  // Appends "[name]", the entry lines as stored and an empty line, for every section.
  void GetStrings(Strings& List) const;
  void Clear();

  // A section counts as present only when it holds at least one entry.
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  void ReadSection(std::string_view Section, Strings& List) const;
  void ReadSections(Strings& List) const;
  void ReadSectionValues(std::string_view Section, Strings& List) const;
  void WriteSectionValues(std::string_view Section, const Strings& List);
  // Appends a new, empty section (also when one of that name exists) and gives its entries,
  // valid until the next change of the sections.
  Strings& AddSection(std::string_view Section);
  void DeleteKey(std::string_view Section, std::string_view Ident);
  void EraseSection(std::string_view Section);
  // Empty prefix: Clear. Otherwise removes the sections whose name begins (RovnaSePrefixu)
  // or does not begin with `Prefix`, compared case-sensitively.
  void EraseSections(std::string_view Prefix, bool RovnaSePrefixu);

  // Reads never throw; a missing section or key gives `Default`.
  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  db::DateTime ReadDateTime(std::string_view Section, std::string_view Name, db::DateTime Default) const;
  db::DateTime ReadDate(std::string_view Section, std::string_view Name, db::DateTime Default) const;
  db::DateTime ReadTime(std::string_view Section, std::string_view Name, db::DateTime Default) const;
  double ReadFloat(std::string_view Section, std::string_view Name, double Default) const;
  // Decimal or "0x" hexadecimal, within the 32-bit range; `Default` otherwise.
  int ReadInteger(std::string_view Section, std::string_view Ident, int Default) const;
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  void WriteDate(std::string_view Section, std::string_view Name, db::DateTime Value);
  void WriteDateTime(std::string_view Section, std::string_view Name, db::DateTime Value);
  void WriteTime(std::string_view Section, std::string_view Name, db::DateTime Value);
  void WriteFloat(std::string_view Section, std::string_view Name, double Value);
  void WriteInteger(std::string_view Section, std::string_view Ident, int Value);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  // Bytes stored as upper-case hexadecimal; reading stops at the first pair that is not hex.
  std::string ReadBinaryStream(std::string_view Section, std::string_view Name) const;
  void WriteBinaryStream(std::string_view Section, std::string_view Name, std::string_view Bytes);
  // Sections named `Section` + "\" + sub-name: the sub-names in order, each once in any
  // letter case; only the first level unless `Recurse`. An empty `Section` lists the top.
  void ReadSubSections(std::string_view Section, Strings& List, bool Recurse = false) const;

  // Set by every change through the editing operations, cleared by every load.
  bool BylaZmenaDat() const { return FBylaZmenaDat; }

 private:
  struct Section {
    std::string name;
    Strings entries;
  };
  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  Strings& section_for_writing(std::string_view name);

  std::vector<Section> FSections;
  bool FBylaZmenaDat = false;
};
