#include "settings/str_ini_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "db/sql_literals.h"
#include "platform/files.h"
#include "platform/int_parse.h"
#include "platform/text_file.h"
#include "settings/same_text.h"

namespace {

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank_or_control(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_or_control(s.back())) s.remove_suffix(1);
  return s;
}

// The name part of an entry line; nothing when the line has no "=".
std::optional<std::string_view> entry_name(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return line.substr(0, eq);
}

std::optional<std::size_t> find_key(const std::vector<std::string>& entries, std::string_view ident) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto name = entry_name(entries[i]);
    if (name && settings::SameText(*name, ident)) return i;
  }
  return std::nullopt;
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string format_date(const db::DateTimeParts& p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", p.year);
  return buf + two_digits(p.month) + two_digits(p.day);
}

std::string format_time(const db::DateTimeParts& p) {
  return two_digits(p.hour) + ":" + two_digits(p.minute) + ":" + two_digits(p.second);
}

}  // namespace

std::string FastStringReplace(std::string_view S, std::string_view Vzor, std::string_view Nahrada) {
  if (Vzor.empty()) return std::string(S);
  std::string out;
  out.reserve(S.size());
  std::size_t from = 0;
  for (auto at = S.find(Vzor); at != std::string_view::npos; at = S.find(Vzor, from)) {
    out.append(S, from, at - from);
    out += Nahrada;
    from = at + Vzor.size();
  }
  out.append(S, from);
  return out;
}

std::string KorekceOdradkovani(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\n' && (i == 0 || S[i - 1] != '\r'))
      out += " \\n";
    else
      out += S[i];
  }
  return out;
}

db::DateTime SQLStrToDateTime(std::string_view S, db::DateTime Default) {
  std::string s(S);
  if (s.size() == 8) {
    if (s[2] == ':')
      s = "18991230 " + s;
    else
      s += " 00:00:00.000";
  }
  if (s.size() == 17) s += ".000";
  if (s.size() != 21 || s[11] != ':' || s[14] != ':' || s[17] != '.') return Default;
  auto group = [&](std::size_t from, std::size_t len, int lo, int hi) -> std::optional<int> {
    auto v = platform::parse_int64(std::string_view(s).substr(from, len));
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return static_cast<int>(*v);
  };
  auto year = group(0, 4, 1, 3999), month = group(4, 2, 1, 12), day = group(6, 2, 1, 31);
  auto hour = group(9, 2, 0, 23), minute = group(12, 2, 0, 59), second = group(15, 2, 0, 59);
  auto ms = group(18, 3, 0, 999);
  if (!year || !month || !day || !hour || !minute || !second || !ms) return Default;
  auto value = db::EncodeDateTime({*year, *month, *day, *hour, *minute, *second, *ms});
  return value ? *value : Default;
}

bool StringIsNum(std::string_view S, double& N, std::string_view def) {
  N = 0;
  std::string text(trim(S));
  if (text.empty()) text = def;
  if (text.empty()) return false;
  if (auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  auto value = db::TryParseReal(text);
  if (!value) return false;
  N = *value;
  return true;
}

TStrIniFile::TStrIniFile(std::string_view S) { SetString(S); }

void TStrIniFile::LoadFromFile(const std::filesystem::path& aFileName) {
  auto lines = platform::read_text_file_lines(aFileName);
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  SetString(text);
}

void TStrIniFile::SaveToFile(const std::filesystem::path& aFileName, const std::string& aEncoding) const {
  platform::write_file_bytes(aFileName, platform::encode_text(GetString(), aEncoding));
}

void TStrIniFile::SetString(std::string_view S) {
  FBylaZmenaDat = false;
  SetStrings(platform::split_lines(KorekceOdradkovani(S)));
}

void TStrIniFile::SetStrings(const Strings& List) {
  Clear();
  Section* current = nullptr;
  for (const auto& raw : List) {
    auto line = trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      AddSection(trim(line.substr(1, line.size() - 2)));
      current = &FSections.back();
      continue;
    }
    if (!current) continue;
    auto eq = raw.find('=');
    if (eq == std::string::npos)
      current->entries.emplace_back(line);
    else
      current->entries.push_back(std::string(trim(std::string_view(raw).substr(0, eq))) + "=" + raw.substr(eq + 1));
  }
  FBylaZmenaDat = false;
}

std::string TStrIniFile::GetString() const {
  Strings lines;
  GetStrings(lines);
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStrIniFile::GetStrings(Strings& List) const {
  for (const auto& section : FSections) {
    List.push_back("[" + section.name + "]");
    List.insert(List.end(), section.entries.begin(), section.entries.end());
    List.emplace_back();
  }
}

void TStrIniFile::Clear() {
  FSections.clear();
  FBylaZmenaDat = true;
}

const TStrIniFile::Section* TStrIniFile::find_section(std::string_view name) const {
  for (const auto& section : FSections)
    if (settings::SameText(section.name, name)) return &section;
  return nullptr;
}

TStrIniFile::Section* TStrIniFile::find_section(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).find_section(name));
}

TStrIniFile::Strings& TStrIniFile::section_for_writing(std::string_view name) {
  if (auto* section = find_section(name)) return section->entries;
  return AddSection(name);
}

bool TStrIniFile::SectionExists(std::string_view Section) const {
  Strings names;
  ReadSection(Section, names);
  return !names.empty();
}

bool TStrIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  const auto* section = find_section(Section);
  return section && find_key(section->entries, Ident).has_value();
}

void TStrIniFile::ReadSection(std::string_view Section, Strings& List) const {
  List.clear();
  if (const auto* section = find_section(Section))
    for (const auto& entry : section->entries) List.emplace_back(entry_name(entry).value_or(""));
}

void TStrIniFile::ReadSections(Strings& List) const {
  List.clear();
  for (const auto& section : FSections) List.push_back(section.name);
}

void TStrIniFile::ReadSectionValues(std::string_view Section, Strings& List) const {
  List.clear();
  if (const auto* section = find_section(Section)) List = section->entries;
}

void TStrIniFile::WriteSectionValues(std::string_view Section, const Strings& List) {
  FBylaZmenaDat = true;
  section_for_writing(Section) = List;
}

TStrIniFile::Strings& TStrIniFile::AddSection(std::string_view Section) {
  FBylaZmenaDat = true;
  FSections.push_back({std::string(Section), {}});
  return FSections.back().entries;
}

void TStrIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  FBylaZmenaDat = true;
  if (auto* section = find_section(Section))
    if (auto at = find_key(section->entries, Ident))
      section->entries.erase(section->entries.begin() + static_cast<std::ptrdiff_t>(*at));
}

void TStrIniFile::EraseSection(std::string_view Section) {
  FBylaZmenaDat = true;
  if (const auto* section = find_section(Section)) FSections.erase(FSections.begin() + (section - FSections.data()));
}

void TStrIniFile::EraseSections(std::string_view Prefix, bool RovnaSePrefixu) {
  if (Prefix.empty()) {
    Clear();
    return;
  }
  FBylaZmenaDat = true;
  std::erase_if(FSections, [&](const Section& s) { return s.name.starts_with(Prefix) == RovnaSePrefixu; });
}

std::string TStrIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) const {
  const auto* section = find_section(Section);
  if (!section) return std::string(Default);
  auto at = find_key(section->entries, Ident);
  if (!at) return std::string(Default);
  const std::string& line = section->entries[*at];
  std::string value = line.substr(line.find('=') + 1);
  return FastStringReplace(FastStringReplace(value, " \\n", "\r\n"), "\\\\", "\\");
}

void TStrIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  FBylaZmenaDat = true;
  std::string escaped = FastStringReplace(Value, "\\", "\\\\");
  escaped = FastStringReplace(escaped, "\r\n", " \\n");
  escaped = FastStringReplace(escaped, "\r", " \\n");
  auto& entries = section_for_writing(Section);
  std::string line = std::string(Ident) + "=" + escaped;
  if (auto at = find_key(entries, Ident))
    entries[*at] = std::move(line);
  else
    entries.push_back(std::move(line));
}

db::DateTime TStrIniFile::ReadDateTime(std::string_view Section, std::string_view Name, db::DateTime Default) const {
  return SQLStrToDateTime(ReadString(Section, Name, ""), Default);
}

db::DateTime TStrIniFile::ReadDate(std::string_view Section, std::string_view Name, db::DateTime Default) const {
  return std::trunc(ReadDateTime(Section, Name, Default));
}

db::DateTime TStrIniFile::ReadTime(std::string_view Section, std::string_view Name, db::DateTime Default) const {
  db::DateTime v = ReadDateTime(Section, Name, Default);
  return v - std::trunc(v);
}

double TStrIniFile::ReadFloat(std::string_view Section, std::string_view Name, double Default) const {
  double n = 0;
  return StringIsNum(ReadString(Section, Name, ""), n, "") ? n : Default;
}

int TStrIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int Default) const {
  std::string text = ReadString(Section, Ident, "");
  std::optional<std::int64_t> v;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::int64_t hex = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), hex, 16);
    if (ec == std::errc{} && ptr == text.data() + text.size() && hex <= 0xFFFFFFFF)
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(hex));
  } else {
    v = platform::parse_int64(text);
  }
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return Default;
  return static_cast<int>(*v);
}

bool TStrIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TStrIniFile::WriteDate(std::string_view Section, std::string_view Name, db::DateTime Value) {
  WriteString(Section, Name, format_date(db::DecodeDateTime(Value)));
}

void TStrIniFile::WriteDateTime(std::string_view Section, std::string_view Name, db::DateTime Value) {
  auto p = db::DecodeDateTime(Value);
  WriteString(Section, Name, format_date(p) + " " + format_time(p));
}

void TStrIniFile::WriteTime(std::string_view Section, std::string_view Name, db::DateTime Value) {
  WriteString(Section, Name, format_time(db::DecodeDateTime(Value)));
}

void TStrIniFile::WriteFloat(std::string_view Section, std::string_view Name, double Value) {
  WriteString(Section, Name, db::SQLrealToStr(Value));
}

void TStrIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TStrIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

std::string TStrIniFile::ReadBinaryStream(std::string_view Section, std::string_view Name) const {
  std::string hex = ReadString(Section, Name, "");
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc{} || ptr != hex.data() + i + 2) break;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

void TStrIniFile::WriteBinaryStream(std::string_view Section, std::string_view Name, std::string_view Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : Bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  WriteString(Section, Name, hex);
}

void TStrIniFile::ReadSubSections(std::string_view Section, Strings& List, bool Recurse) const {
  List.clear();
  std::string prefix(Section);
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  for (const auto& section : FSections) {
    if (section.name.size() < prefix.size() || !settings::SameText(section.name.substr(0, prefix.size()), prefix))
      continue;
    std::string sub = section.name.substr(prefix.size());
    if (!Recurse) sub = sub.substr(0, sub.find('\\'));
    bool listed = std::any_of(List.begin(), List.end(), [&](const std::string& s) { return settings::SameText(s, sub); });
    if (!sub.empty() && !listed) List.push_back(std::move(sub));
  }
}
