#include "settings/ini_file.h"

#include <utility>

#include "platform/text_file.h"
#include "settings/same_text.h"
#include "text/line_text.h"

namespace settings {

std::string escape_lone_line_feeds(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n' && (i == 0 || source[i - 1] != '\r'))
      out += " \\n";
    else
      out += source[i];
  }
  return out;
}

IniFile::IniFile(std::string_view ini_text) { set_text(ini_text); }

void IniFile::load_from_file(const std::filesystem::path& path) {
  auto lines = platform::read_text_file_lines(path);
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  set_text(text);
}

void IniFile::set_text(std::string_view ini_text) {
  changed_ = false;
  set_lines(platform::split_lines(escape_lone_line_feeds(ini_text)));
}

void IniFile::set_lines(const Lines& lines) {
  clear();
  StoredSection* current = nullptr;
  for (const auto& raw : lines) {
    auto line = text::trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      add_section(text::trim(line.substr(1, line.size() - 2)));
      current = &sections_.back();
      continue;
    }
    if (!current) continue;
    auto eq = raw.find('=');
    if (eq == std::string::npos)
      current->entries.emplace_back(line);
    else
      current->entries.push_back(std::string(text::trim(std::string_view(raw).substr(0, eq))) + "=" + raw.substr(eq + 1));
  }
  changed_ = false;
}

void IniFile::get_lines(Lines& lines) const {
  for (const auto& section : sections_) {
    lines.push_back("[" + section.name + "]");
    lines.insert(lines.end(), section.entries.begin(), section.entries.end());
    lines.emplace_back();
  }
}

void IniFile::clear() {
  sections_.clear();
  changed_ = true;
}

std::optional<std::string_view> IniFile::entry_name(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return line.substr(0, eq);
}

const IniFile::StoredSection* IniFile::find_section(std::string_view name) const {
  for (const auto& section : sections_)
    if (same_text(section.name, name)) return &section;
  return nullptr;
}

IniFile::StoredSection* IniFile::find_section(std::string_view name) {
  return const_cast<StoredSection*>(std::as_const(*this).find_section(name));
}

bool IniFile::section_exists(std::string_view section_name) const {
  const auto* section = find_section(section_name);
  return section && !section->entries.empty();
}

void IniFile::read_section(std::string_view section_name, Lines& lines) const {
  lines.clear();
  if (const auto* section = find_section(section_name))
    for (const auto& entry : section->entries) lines.emplace_back(entry_name(entry).value_or(""));
}

IniFile::Lines& IniFile::add_section(std::string_view section_name) {
  changed_ = true;
  sections_.push_back({std::string(section_name), {}});
  return sections_.back().entries;
}

}  // namespace settings
