// Reads single settings from Quelvo.ini, anew on every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/str_ini_file.h"

// The name part and the value part of one line.
struct Pole2 {
  std::string S1;
  std::string S2;
};

class TINIItem {
 public:
  // Reads Quelvo.ini in the folder of the running program.
  TINIItem();
  // Reads `settings_file` instead.
  explicit TINIItem(std::filesystem::path settings_file);

  // Reloads the settings file into `aFI` and gives the value of key `Co` (exact case) as
  // written after its first "=", untrimmed and unescaped. The last such line of the whole
  // file wins, whatever section it stands in. Gives "NIC" when section `Kde` has no entry
  // or no line names `Co`. Throws platform::EFileError when the file cannot be read.
  std::string NactiINI(std::string_view Kde, std::string_view Co, TStrIniFile& aFI) const;

  // As NactiINI, but tells an absent key (nothing) from one whose value is the text "NIC".
  std::optional<std::string> Find(std::string_view Kde, std::string_view Co, TStrIniFile& aFI) const;

  // Splits at the first "=": S1 before it, S2 after it; no "=" gives the whole line as S1.
  static Pole2 RozdelZaznam(std::string_view S12);

 private:
  std::filesystem::path settings_file_;
};
