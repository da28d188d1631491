// The result lines a caller parses, and the one place every outcome becomes one:
// "ERROR;" + code + ";" + text, or "OK;" + status.
#pragma once

#include <optional>
#include <string>

#include "db/database_error.h"
#include "work/import_result.h"
#include "work/row_export.h"

namespace app {

// Everything a run can report, each with its code and text in one table (result_lines.cpp).
enum class Result {
  Ok,
  BadTime,
  XmlFileMissing,
  BadAction,
  TimeMissing,
  FileMissing,
  SettingsFileMissing,
  ServerEmpty,
  DatabaseEmpty,
  LoginEmpty,
  PasswordEmpty,
  ModificationSeriesEmpty,
  UnitOfMeasureEmpty,
  SettingRefused,         // a Quelvo.ini value that cannot be used as written (code 17, a code of Quelvo's own)
  ConnectUnspecified,
  ConnectBadServer,
  ConnectLoginTimeout,
  ConnectLoginRefused,
  ConnectBadDatabase,
  // The encrypted connection Quelvo.ini asks for could not be made: the server offers no
  // encryption, or only TDS 8, or its certificate was not taken (code 25, a code of Quelvo's
  // own; the detail says which).
  ConnectEncryptionFailed,
  ExportFailed,
  ImportNothing,
  WarehouseEmpty,
  DocumentSeriesEmpty,
  HeaderInsertFailed,     // the import batch's steps 1 to 6
  LineInsertFailed,
  PriceCalculationFailed,
  HeaderUpdateFailed,
  OrganisationSaveFailed,
  LineUpdateFailed,
  DocumentRefused,
  // The connection failed while the order's commit was on its way, and no new connection
  // could tell whether it took effect. A code of Quelvo's own, outside the catalogue the
  // calling systems were built for.
  CommitUnknown,
  OtherError,
};

// One result line: what it reports and the text it carries (the status for Ok; for the
// results that take a detail, the text after the catalogue's).
struct ResultLine {
  Result result = Result::OtherError;
  std::string detail;
  bool operator==(const ResultLine&) const = default;
};

// The line's text: "OK;" + detail, or "ERROR;<code>;" + the catalogue text, followed for
// 121 and 122 by the detail unchanged and for 130 and 999 by the detail made line-safe.
std::string render(const ResultLine& line);

// The catalogue code of a result ("OK" lines have none: 0).
int code_of(Result result);

// A session that did not open, by what the driver's reports mean (db::ErrorKind): 20 to 24;
// 17 naming the key of a setting the driver cannot take; else 999 with the message (a
// missing driver's after the text that says so).
ResultLine connection_failure_line(const db::DatabaseError& failure);

// The closing line of an export; none when every row was written.
std::optional<ResultLine> export_line(const work::ExportOutcome& outcome, std::string_view view);

// The one line of an import.
ResultLine import_line(const work::ImportOutcome& outcome);

// The one line of a trial of an import (check-order), which wrote nothing: the import's
// error line, or for an order the import would have written "OK;check-order;" and what it
// would have done, never an identifier of a row the rollback took back.
ResultLine trial_line(const work::ImportOutcome& outcome);

}  // namespace app
