#include "main/settings_keys.h"

#include <array>
#include <filesystem>

#include "platform/files.h"
#include "platform/platform_error.h"
#include "text/compare.h"
#include "text/unicode.h"

namespace app {
namespace {

// A login, a password and a database name are at most 128 UTF-16 code units on SQL Server
// (sysname). FreeTDS cuts a longer one to that without a word, and the server then refuses
// a login other than the one written: code 23, or 21 for some lengths.
constexpr std::size_t kMaxNameLength = 128;
// The longest name DNS resolves.
constexpr std::size_t kMaxHostLength = 253;
// The longest wait a time-out key takes: a day.
constexpr int kMaxWaitSeconds = 86400;
// How far into a CA file its first certificate is looked for: far beyond any bundle's
// comments, without reading whatever a wrong name points at.
constexpr std::size_t kMaxCaFileSearched = 1 << 20;

// A text value as written, into member `member` of the part `part` of the settings.
template <auto part, auto member>
Refusal text(std::string_view value, RunSettings& settings) {
  (settings.*part).*member = std::string(value);
  return std::nullopt;
}

// The mistakes of a Server value that the driver would read as another server, each refused
// with the form to use; nothing when there is none.
Refusal server_form_mistake(std::string_view value) {
  if (value.find_first_of(" \t") != std::string_view::npos)
    return "nesmí obsahovat mezery (ani kolem rovnítka): zapište například Server=erp-sql,1433";
  if (value.find(';') != std::string_view::npos) return "nesmí obsahovat středník: zapište host, host,port nebo host\\instance";
  // "host:port": a port follows a comma. Only a one-colon value is taken for it, since an
  // IPv6 address has several and "tcp:" prefixes a host.
  std::string_view rest = value;
  if (text::equal_ignoring_ascii_case(rest.substr(0, 4), "tcp:")) rest.remove_prefix(4);
  const auto colon = rest.find(':');
  if (colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos &&
      colon + 1 < rest.size() && rest.find_first_not_of("0123456789", colon + 1) == std::string_view::npos)
    return "port se odděluje čárkou, ne dvojtečkou: zapište " + std::string(rest.substr(0, colon)) + "," +
           std::string(rest.substr(colon + 1));
  return std::nullopt;
}

// Parsed once here; a text in none of the server forms goes on to the connection, which
// refuses it as a server that cannot be named (code 21).
Refusal server(std::string_view value, RunSettings& settings) {
  if (Refusal mistake = server_form_mistake(value)) return mistake;
  settings.connection.server = db::ServerName(std::string(value));
  const auto& address = settings.connection.server.address();
  if (address && text::utf16_length(address->host) > kMaxHostLength)
    return "název počítače je delší než " + std::to_string(kMaxHostLength) + " znaků";
  return std::nullopt;
}

// ano turns it on; ne, like an empty value, leaves each order imported as sent.
Refusal one_order_per_kelmar_id(std::string_view value, RunSettings& settings) {
  const bool on = text::equal_ignoring_ascii_case(value, "ano");
  if (!on && !value.empty() && !text::equal_ignoring_ascii_case(value, "ne")) return "musí být ano nebo ne";
  settings.import.one_order_per_kelmar_id = on;
  return std::nullopt;
}

// A SQL Server login: a Windows account (DOMAIN\user) would need Windows authentication,
// which the run does not use, and the server would refuse it as an unknown login.
Refusal login(std::string_view value, RunSettings& settings) {
  if (value.find('\\') != std::string_view::npos)
    return "účty Windows (DOMÉNA\\jméno) nejsou podporovány: zadejte přihlašovací jméno SQL Serveru";
  settings.connection.user = value;
  return std::nullopt;
}

// A time-out of the optional keys: whole seconds from `least` to a day; empty for none.
std::optional<int> seconds_of(std::string_view value, int least) {
  if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int seconds = std::stoi(std::string(value));
  if (seconds < least || seconds > kMaxWaitSeconds) return std::nullopt;
  return seconds;
}

Refusal lock_timeout(std::string_view value, RunSettings& settings) {
  if (value.empty()) return std::nullopt;
  const std::optional<int> seconds = seconds_of(value, 0);
  if (!seconds) return "zadejte celý počet sekund od 0 do " + std::to_string(kMaxWaitSeconds);
  settings.limits.lock_timeout_ms = *seconds * 1000;
  return std::nullopt;
}

Refusal reply_timeout(std::string_view value, RunSettings& settings) {
  if (value.empty()) return std::nullopt;
  const std::optional<int> seconds = seconds_of(value, 1);
  if (!seconds) return "zadejte celý počet sekund od 1 do " + std::to_string(kMaxWaitSeconds);
  settings.limits.reply_seconds = *seconds;
  return std::nullopt;
}

Refusal driver(std::string_view value, RunSettings& settings) {
  // Within DRIVER={...} these would end the name or add attributes of their own.
  if (value.find_first_of(";{}=") != std::string_view::npos)
    return "název ovladače nesmí obsahovat středník, složenou závorku ani rovnítko";
  settings.driver = value;
  return std::nullopt;
}

// The encryption keys' values are checked against the mode, whose row comes first.
db::EncryptionChoice& encryption(RunSettings& settings) { return settings.connection.encryption; }

Refusal encryption_mode(std::string_view value, RunSettings& settings) {
  if (value.empty()) return std::nullopt;  // the default, as for every optional key
  const struct {
    std::string_view word;
    db::EncryptionMode mode;
  } modes[] = {{"volitelne", db::EncryptionMode::Optional},
               {"povinne", db::EncryptionMode::Mandatory},
               {"striktni", db::EncryptionMode::Strict}};
  for (const auto& m : modes) {
    if (text::equal_ignoring_ascii_case(value, m.word)) {
      encryption(settings).mode = m.mode;
      return std::nullopt;
    }
  }
  return "musí být volitelne, povinne nebo striktni";
}

// A certificate is checked only when the whole connection must be encrypted.
Refusal needs_verified_mode(const RunSettings& settings) {
  if (settings.connection.encryption.mode == db::EncryptionMode::Optional)
    return "platí jen se Sifrovani=povinne nebo striktni";
  return std::nullopt;
}

// A relative name is taken from the folder of the settings file, as Log's is.
Refusal ca_file(std::string_view value, RunSettings& settings) {
  if (value.empty()) return std::nullopt;
  if (Refusal refusal = needs_verified_mode(settings)) return refusal;
  const std::filesystem::path file = platform::program_folder() / platform::path_from_utf8(value);
  const std::string name = platform::utf8_from_path(file);
  if (!platform::file_exists(file)) return "soubor " + name + " neexistuje";
  // The drivers read PEM alone and would report a file of another form (Windows exports DER
  // by default) as a server certificate that is not trusted.
  std::string start;
  try {
    start = platform::read_file_bytes(file, kMaxCaFileSearched);
  } catch (const platform::FileError&) {
    return "soubor " + name + " nelze přečíst";
  }
  if (start.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return "soubor " + name + " neobsahuje certifikát ve formátu PEM";
  encryption(settings).ca_file = name;
  return std::nullopt;
}

Refusal certificate_name(std::string_view value, RunSettings& settings) {
  if (value.empty()) return std::nullopt;
  if (Refusal refusal = needs_verified_mode(settings)) return refusal;
  encryption(settings).certificate_name = value;
  return std::nullopt;
}

Refusal trust_certificate(std::string_view value, RunSettings& settings) {
  db::EncryptionChoice& e = encryption(settings);
  if (value.empty() || text::equal_ignoring_ascii_case(value, "ne")) return std::nullopt;
  if (!text::equal_ignoring_ascii_case(value, "ano")) return "musí být ano nebo ne";
  if (e.mode != db::EncryptionMode::Mandatory) return "platí jen se Sifrovani=povinne";
  if (!e.ca_file.empty() || !e.certificate_name.empty())
    return "nelze spojit s CertifikatCA ani JmenoVCertifikatu, které certifikát ověřují";
  e.trust_server_certificate = true;
  return std::nullopt;
}

using Readers = KeyReaders;
using Checked = EmptyChecked;
using Value = db::ConnectValue;
using Connection = db::ConnectParams;
using Import = work::ImportSettings;
constexpr auto kConnection = &RunSettings::connection;
constexpr auto kImport = &RunSettings::import;

// One row for each key, in the order a run checks them (the line of an empty key, then that
// of a value that cannot be used, each in this order).
constexpr std::array<SettingKey, 17> kSettingKeys{{
    {kKeyServer, Readers::EveryAction, Result::ServerEmpty, Checked::BeforeConnecting, 0, Value::Server, server},
    {"Databaze", Readers::EveryAction, Result::DatabaseEmpty, Checked::BeforeConnecting, kMaxNameLength,
     Value::Database, text<kConnection, &Connection::database>},
    {"Login", Readers::EveryAction, Result::LoginEmpty, Checked::BeforeConnecting, kMaxNameLength, Value::User, login},
    {"Password", Readers::EveryAction, Result::PasswordEmpty, Checked::BeforeConnecting, kMaxNameLength,
     Value::Password, text<kConnection, &Connection::password>},
    {"RadaTPV", Readers::EveryAction, Result::ModificationSeriesEmpty, Checked::BeforeConnecting, 0, Value::None,
     text<kImport, &Import::modification_series>},
    {"MJEvidence", Readers::EveryAction, Result::UnitOfMeasureEmpty, Checked::BeforeConnecting, 0, Value::None,
     text<kImport, &Import::unit_of_measure>},
    // A machine with several SQL Server drivers may name the one to use.
    {kKeyDriver, Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::Driver, driver},
    // How the connection is encrypted (the operator's manual, "Encrypted connections"):
    // volitelne (the default) as the server offers, povinne all of it with the certificate
    // verified, striktni TDS 8. The three after it concern the certificate's check.
    {"Sifrovani", Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::Encryption,
     encryption_mode},
    {"CertifikatCA", Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::CaFile, ca_file},
    {"JmenoVCertifikatu", Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, kMaxHostLength,
     Value::CertificateName, certificate_name},
    {"DuverovatCertifikatu", Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::TrustCertificate,
     trust_certificate},
    // How long a statement waits for a lock another session holds, and for a reply that
    // does not come, in seconds; without them, as long as it takes.
    {kKeyLockTimeout, Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::None, lock_timeout},
    {kKeyReplyTimeout, Readers::EveryAction, std::nullopt, Checked::BeforeConnecting, 0, Value::None, reply_timeout},
    {"Sklad", Readers::NewOrder, Result::WarehouseEmpty, Checked::WhenImporting, 0, Value::None,
     text<kImport, &Import::warehouse>},
    {"RadaDok", Readers::NewOrder, Result::DocumentSeriesEmpty, Checked::WhenImporting, 0, Value::None,
     text<kImport, &Import::document_series>},
    // An order sent again (its kelmarId already on an order header, no pairing mark) gives
    // the first import's line instead of a second order (work::ImportSettings).
    {"OpakovaneOdeslani", Readers::NewOrder, std::nullopt, Checked::BeforeConnecting, 0, Value::None,
     one_order_per_kelmar_id},
    // The operators' run log (run_log.h); a relative name is taken from the folder of the
    // settings file.
    {kKeyLog, Readers::RunLog, std::nullopt, Checked::BeforeConnecting, 0, Value::None, nullptr},
}};

}  // namespace

std::span<const SettingKey> setting_keys() { return kSettingKeys; }

const SettingKey* find_setting_key(std::string_view name) {
  for (const SettingKey& key : kSettingKeys)
    if (key.name == name) return &key;
  return nullptr;
}

const SettingKey* setting_key_of(Result when_empty) {
  for (const SettingKey& key : kSettingKeys)
    if (key.when_empty == when_empty) return &key;
  return nullptr;
}

const SettingKey* setting_key_of(db::ConnectValue value) {
  for (const SettingKey& key : kSettingKeys)
    if (value != db::ConnectValue::None && key.connect_value == value) return &key;
  return nullptr;
}

bool takes(Action action, const SettingKey& key) {
  switch (key.readers) {
    case KeyReaders::EveryAction: return true;
    // check looks at every key; check-order does what new-order does.
    case KeyReaders::NewOrder: return action == Action::NewOrder || action == Action::CheckOrder || action == Action::Check;
    case KeyReaders::RunLog: break;
  }
  return false;
}

}  // namespace app
