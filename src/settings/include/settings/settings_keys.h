// The names of the settings file and of what it holds: the one place each is written.
#pragma once

#include <array>
#include <string_view>

namespace settings {

inline constexpr std::string_view kSettingsFileName = "Quelvo.ini";

// The section Quelvo reads, and its keys.
inline constexpr std::string_view kSettingsSection = "Nastaveni";
inline constexpr std::string_view kKeyServer = "Server";
inline constexpr std::string_view kKeyDatabase = "Databaze";
inline constexpr std::string_view kKeyLogin = "Login";
inline constexpr std::string_view kKeyPassword = "Password";
inline constexpr std::string_view kKeyWarehouse = "Sklad";
inline constexpr std::string_view kKeyDocumentSeries = "RadaDok";
inline constexpr std::string_view kKeyModificationSeries = "RadaTPV";
inline constexpr std::string_view kKeyUnitOfMeasure = "MJEvidence";
// Optional: the ODBC driver to use; without it the first installed SQL Server driver.
inline constexpr std::string_view kKeyDriver = "Ovladac";
// Optional: the operators' run log (run_log.h); a relative name is taken from the folder of
// the settings file.
inline constexpr std::string_view kKeyLog = "Log";
// Every key Quelvo reads; a key of the section that is not here is a mistake, most often a
// misspelt one.
inline constexpr std::array<std::string_view, 10> kKnownKeys{
    kKeyServer,          kKeyDatabase,      kKeyLogin,  kKeyPassword, kKeyWarehouse, kKeyDocumentSeries,
    kKeyModificationSeries, kKeyUnitOfMeasure, kKeyDriver, kKeyLog};

}  // namespace settings
