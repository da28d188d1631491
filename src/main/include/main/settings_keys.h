// The keys of Quelvo.ini, each with everything the run does with it in one row of one table
// (settings_keys.cpp): its name, which actions read it, the line of an empty or absent value
// and when that line comes, the longest value taken, the connection value it gives, and how
// its text becomes the typed value the run passes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/session.h"
#include "main/action.h"
#include "main/result_lines.h"
#include "work/import_batch.h"

namespace app {

// The names that code outside the table refers to.
inline constexpr std::string_view kKeyServer = "Server";
inline constexpr std::string_view kKeyLog = "Log";
inline constexpr std::string_view kKeyDriver = "Ovladac";
inline constexpr std::string_view kKeyLockTimeout = "CekaniNaZamek";
inline constexpr std::string_view kKeyReplyTimeout = "CekaniNaOdpoved";

// Every value a run takes from Quelvo.ini, typed, for the steps that use it.
struct RunSettings {
  db::ConnectParams connection;  // Server, Databaze, Login, Password; the application name is the program's
  std::string driver;            // Ovladac; empty: the first installed of the known SQL Server drivers
  work::ImportSettings import;   // RadaTPV, MJEvidence, Sklad, RadaDok, OpakovaneOdeslani
  db::TimeLimits limits;         // CekaniNaZamek, CekaniNaOdpoved; none set: the server's, without end
};

// Which runs read a key.
enum class KeyReaders : std::uint8_t {
  EveryAction,
  NewOrder,  // the import's: new-order, check-order, and check, which looks at every key
  // The run log's, read by every run whatever it did: never refused (a value that cannot be
  // a path is said on standard error and the run goes on without a log).
  RunLog,
};

// When the line of an empty or absent required key comes. A value that cannot be used is
// refused before connecting in either case.
enum class EmptyChecked : std::uint8_t {
  BeforeConnecting,
  WhenImporting,  // once connected, as the import begins
};

// Why a value cannot be used, the words after the key's name on the line of code 17;
// nothing when it can.
using Refusal = std::optional<std::string>;

struct SettingKey {
  std::string_view name;  // as Quelvo.ini spells it; key names are case-sensitive
  KeyReaders readers;
  std::optional<Result> when_empty;  // nothing: optional, an empty value means the default
  EmptyChecked empty_checked;
  std::size_t max_length;  // UTF-16 code units, as SQL Server counts them; 0: no limit of its own
  db::ConnectValue connect_value;  // the value the driver may refuse; None for what is no connection value
  // Takes `value` into `settings` once it has passed what every value must (no NUL, valid
  // UTF-8, at most max_length), or says why it cannot be used. Null for the run log's key.
  Refusal (*take)(std::string_view value, RunSettings& settings);
};

// Every key Quelvo reads, in the order a run checks them. A key of section Nastaveni that is
// not here is a mistake, most often a misspelt one.
std::span<const SettingKey> setting_keys();

// The key of that name (exact case), the key whose empty value gives `result`, the key that
// gives `value`; null when there is none.
const SettingKey* find_setting_key(std::string_view name);
const SettingKey* setting_key_of(Result when_empty);
const SettingKey* setting_key_of(db::ConnectValue value);

// Whether a run of `action` takes `key` into its settings (the run log's key is the
// process's, never the run's).
bool takes(Action action, const SettingKey& key);

}  // namespace app
