#include "main/settings_check.h"

#include "db/session.h"
#include "settings/settings_keys.h"
#include "text/unicode.h"

namespace app {
namespace {

// A login, a password and a database name are at most 128 UTF-16 code units on SQL Server
// (sysname). FreeTDS cuts a longer one to that without a word, and the server then refuses
// a login other than the one written: code 23, or 21 for some lengths.
constexpr std::size_t kMaxNameLength = 128;
// The longest name DNS resolves.
constexpr std::size_t kMaxHostLength = 253;

struct KeyRule {
  std::string_view key;
  std::size_t max_length;  // UTF-16 code units; 0: no limit of its own
  bool new_order_only;
};

constexpr KeyRule kRules[] = {
    {settings::kKeyServer, 0, false},
    {settings::kKeyDatabase, kMaxNameLength, false},
    {settings::kKeyLogin, kMaxNameLength, false},
    {settings::kKeyPassword, kMaxNameLength, false},
    {settings::kKeyModificationSeries, 0, false},
    {settings::kKeyUnitOfMeasure, 0, false},
    {settings::kKeyDriver, 0, false},
    {settings::kKeyWarehouse, 0, true},
    {settings::kKeyDocumentSeries, 0, true},
};

}  // namespace

std::optional<std::string> unusable_value_reason(std::string_view key, std::string_view value) {
  if (value.find('\0') != std::string_view::npos) return "obsahuje znak NUL";
  if (!text::is_valid_utf8(value)) return "obsahuje bajty, které nejsou platným textem UTF-8";
  // Within DRIVER={...} these would end the name or add attributes of their own.
  if (key == settings::kKeyDriver && value.find_first_of(";{}=") != std::string_view::npos)
    return "název ovladače nesmí obsahovat středník, složenou závorku ani rovnítko";
  for (const KeyRule& rule : kRules) {
    if (rule.key == key && rule.max_length > 0 && text::utf16_length(value) > rule.max_length)
      return "je delší než " + std::to_string(rule.max_length) + " znaků";
  }
  if (key == settings::kKeyServer) {
    const auto address = db::parse_server_address(value);
    if (address && text::utf16_length(address->host) > kMaxHostLength)
      return "název počítače je delší než " + std::to_string(kMaxHostLength) + " znaků";
  }
  return std::nullopt;
}

std::optional<ResultLine> check_settings(settings::SettingsReader& reader, Action action) {
  for (const KeyRule& rule : kRules) {
    if (rule.new_order_only && action != Action::NewOrder) continue;
    const std::optional<std::string> value = reader.find(settings::kSettingsSection, rule.key);
    if (!value) continue;
    if (auto reason = unusable_value_reason(rule.key, *value))
      return ResultLine{Result::SettingRefused, std::string(rule.key) + ": " + *reason};
  }
  return std::nullopt;
}

}  // namespace app
