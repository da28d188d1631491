#include "extras/editable_ini_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/text_file.h"
#include "settings/same_text.h"
#include "text/line_text.h"
#include "text/numbers.h"

namespace extras {

namespace {

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string format_date(const text::DateTimeParts& p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", p.year);
  return buf + two_digits(p.month) + two_digits(p.day);
}

std::string format_time(const text::DateTimeParts& p) {
  return two_digits(p.hour) + ":" + two_digits(p.minute) + ":" + two_digits(p.second);
}

}  // namespace

std::optional<std::size_t> EditableIniFile::find_key(const Lines& entries, std::string_view key) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto name = entry_name(entries[i]);
    if (name && settings::same_text(*name, key)) return i;
  }
  return std::nullopt;
}

bool parse_float_setting(std::string_view setting, double& number, std::string_view fallback) {
  number = 0;
  std::string text(text::trim(setting));
  if (text.empty()) text = fallback;
  if (text.empty()) return false;
  if (auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  auto value = text::try_parse_real(text);
  if (!value) return false;
  number = *value;
  return true;
}

void EditableIniFile::save_to_file(const std::filesystem::path& path, const std::string& encoding) const {
  platform::write_file_bytes(path, platform::encode_text(text(), encoding));
}

std::string EditableIniFile::text() const {
  Lines lines;
  get_lines(lines);
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

EditableIniFile::Lines& EditableIniFile::section_for_writing(std::string_view name) {
  if (auto* section = find_section(name)) return section->entries;
  return add_section(name);
}

bool EditableIniFile::value_exists(std::string_view section_name, std::string_view key) const {
  const auto* section = find_section(section_name);
  return section && find_key(section->entries, key).has_value();
}

void EditableIniFile::read_sections(Lines& lines) const {
  lines.clear();
  for (const auto& section : sections()) lines.push_back(section.name);
}

void EditableIniFile::read_section_values(std::string_view section_name, Lines& lines) const {
  lines.clear();
  if (const auto* section = find_section(section_name)) lines = section->entries;
}

void EditableIniFile::write_section_values(std::string_view section_name, const Lines& lines) {
  mark_changed();
  section_for_writing(section_name) = lines;
}

void EditableIniFile::delete_key(std::string_view section_name, std::string_view key) {
  mark_changed();
  if (auto* section = find_section(section_name))
    if (auto at = find_key(section->entries, key))
      section->entries.erase(section->entries.begin() + static_cast<std::ptrdiff_t>(*at));
}

void EditableIniFile::erase_section(std::string_view section_name) {
  mark_changed();
  if (const auto* section = find_section(section_name)) sections().erase(sections().begin() + (section - sections().data()));
}

void EditableIniFile::erase_sections(std::string_view prefix, bool keep_matching) {
  if (prefix.empty()) {
    clear();
    return;
  }
  mark_changed();
  std::erase_if(sections(), [&](const StoredSection& s) { return s.name.starts_with(prefix) == keep_matching; });
}

std::string EditableIniFile::read_string(std::string_view section_name, std::string_view key,
                                    std::string_view fallback) const {
  const auto* section = find_section(section_name);
  if (!section) return std::string(fallback);
  auto at = find_key(section->entries, key);
  if (!at) return std::string(fallback);
  const std::string& line = section->entries[*at];
  std::string value = line.substr(line.find('=') + 1);
  return text::replace_all(text::replace_all(value, " \\n", "\r\n"), "\\\\", "\\");
}

void EditableIniFile::write_string(std::string_view section_name, std::string_view key, std::string_view value) {
  mark_changed();
  std::string escaped = text::replace_all(value, "\\", "\\\\");
  escaped = text::replace_all(escaped, "\r\n", " \\n");
  escaped = text::replace_all(escaped, "\r", " \\n");
  auto& entries = section_for_writing(section_name);
  std::string line = std::string(key) + "=" + escaped;
  if (auto at = find_key(entries, key))
    entries[*at] = std::move(line);
  else
    entries.push_back(std::move(line));
}

text::DateTime EditableIniFile::read_date_time(std::string_view section_name, std::string_view key, text::DateTime fallback) const {
  return text::parse_date_time(read_string(section_name, key, ""), fallback);
}

text::DateTime EditableIniFile::read_date(std::string_view section_name, std::string_view key, text::DateTime fallback) const {
  return std::trunc(read_date_time(section_name, key, fallback));
}

text::DateTime EditableIniFile::read_time(std::string_view section_name, std::string_view key, text::DateTime fallback) const {
  text::DateTime v = read_date_time(section_name, key, fallback);
  return v - std::trunc(v);
}

double EditableIniFile::read_float(std::string_view section_name, std::string_view key, double fallback) const {
  double n = 0;
  return parse_float_setting(read_string(section_name, key, ""), n, "") ? n : fallback;
}

int EditableIniFile::read_integer(std::string_view section_name, std::string_view key, int fallback) const {
  std::string text = read_string(section_name, key, "");
  std::optional<std::int64_t> v;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::int64_t hex = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), hex, 16);
    if (ec == std::errc{} && ptr == text.data() + text.size() && hex <= 0xFFFFFFFF)
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(hex));
  } else {
    v = text::parse_int64(text);
  }
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
  return static_cast<int>(*v);
}

bool EditableIniFile::read_bool(std::string_view section_name, std::string_view key, bool fallback) const {
  return read_integer(section_name, key, fallback ? 1 : 0) != 0;
}

void EditableIniFile::write_date(std::string_view section_name, std::string_view key, text::DateTime value) {
  write_string(section_name, key, format_date(text::decode_date_time(value)));
}

void EditableIniFile::write_date_time(std::string_view section_name, std::string_view key, text::DateTime value) {
  auto p = text::decode_date_time(value);
  write_string(section_name, key, format_date(p) + " " + format_time(p));
}

void EditableIniFile::write_time(std::string_view section_name, std::string_view key, text::DateTime value) {
  write_string(section_name, key, format_time(text::decode_date_time(value)));
}

void EditableIniFile::write_float(std::string_view section_name, std::string_view key, double value) {
  write_string(section_name, key, text::format_real(value));
}

void EditableIniFile::write_integer(std::string_view section_name, std::string_view key, int value) {
  write_string(section_name, key, std::to_string(value));
}

void EditableIniFile::write_bool(std::string_view section_name, std::string_view key, bool value) {
  write_string(section_name, key, value ? "1" : "0");
}

std::string EditableIniFile::read_bytes(std::string_view section_name, std::string_view key) const {
  std::string hex = read_string(section_name, key, "");
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc{} || ptr != hex.data() + i + 2) break;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

void EditableIniFile::write_bytes(std::string_view section_name, std::string_view key, std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  write_string(section_name, key, hex);
}

void EditableIniFile::read_sub_sections(std::string_view section_name, Lines& lines, bool recurse) const {
  lines.clear();
  std::string prefix(section_name);
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  for (const auto& section : sections()) {
    if (section.name.size() < prefix.size() || !settings::same_text(section.name.substr(0, prefix.size()), prefix))
      continue;
    std::string sub = section.name.substr(prefix.size());
    if (!recurse) sub = sub.substr(0, sub.find('\\'));
    bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& s) { return settings::same_text(s, sub); });
    if (!sub.empty() && !listed) lines.push_back(std::move(sub));
  }
}

}  // namespace extras
