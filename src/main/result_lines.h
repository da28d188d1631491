// The result lines a caller parses: "ERROR;" + code + ";" + text, or "OK;" + status.
#pragma once

#include <string>
#include <string_view>

// Codes of the error catalogue, by the failure they report.
enum ResultCode : int {
  kBadTime = 1,
  kXmlFileMissing = 2,
  kBadAction = 3,
  kTimeMissing = 4,
  kFileMissing = 5,
  kSettingsFileMissing = 10,
  kServerEmpty = 11,
  kDatabaseEmpty = 12,
  kLoginEmpty = 13,
  kPasswordEmpty = 14,
  kRadaTPVEmpty = 15,
  kMJEvidenceEmpty = 16,
  kConnectUnspecified = 20,
  kConnectBadServer = 21,
  kConnectLoginTimeout = 22,
  kConnectLoginRefused = 23,
  kConnectBadDatabase = 24,
  kExportFailed = 30,
  kImportNothing = 100,
  kSkladEmpty = 111,
  kRadaDokEmpty = 112,
  kImportBatchBase = 120,  // + the batch's return code 1 to 6: 121 to 126
  kImportRejected = 130,
  kOtherError = 999,
};

// The error line of code `Cislo`. `S` is appended unchanged for 121 and 122, cleaned by
// TSQLItem::TextNaCSVText for 130 and 999, and ignored for every other code. An unlisted
// code gives "ERROR;<code>;".
std::string Chyba(int Cislo, std::string_view S);

// "OK;" + S.
std::string HN_OK(std::string_view S);

// True when H occurs in R (exact, case-sensitive). An empty H occurs in every R.
bool NajdiRetezec(std::string_view R, std::string_view H);
