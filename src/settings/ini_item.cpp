#include "settings/ini_item.h"

#include <utility>

#include "platform/files.h"

TINIItem::TINIItem() : settings_file_(platform::program_folder() / "Quelvo.ini") {}

TINIItem::TINIItem(std::filesystem::path settings_file) : settings_file_(std::move(settings_file)) {}

std::string TINIItem::NactiINI(std::string_view Kde, std::string_view Co, TStrIniFile& aFI) const {
  return Find(Kde, Co, aFI).value_or("NIC");
}

std::optional<std::string> TINIItem::Find(std::string_view Kde, std::string_view Co, TStrIniFile& aFI) const {
  std::optional<std::string> result;
  aFI.LoadFromFile(settings_file_);
  if (!aFI.SectionExists(Kde)) return result;
  TStrIniFile::Strings lines;
  aFI.GetStrings(lines);
  for (const auto& line : lines) {
    Pole2 pair = RozdelZaznam(line);
    if (pair.S1 == Co) result = std::move(pair.S2);
  }
  return result;
}

Pole2 TINIItem::RozdelZaznam(std::string_view S12) {
  auto eq = S12.find('=');
  if (eq == std::string_view::npos) return {std::string(S12), {}};
  return {std::string(S12.substr(0, eq)), std::string(S12.substr(eq + 1))};
}
