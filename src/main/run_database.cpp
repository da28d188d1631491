// Steps 10 to 12 of the run: the session, and the list export on it.
#include "main/connection_failure.h"
#include "main/list_query.h"
#include "main/result_lines.h"
#include "main/run.h"

bool QuelvoRun::OpenSession() {
  // Optional: a machine with several SQL Server drivers may name the one to use.
  if (auto driver = INII.Find(N_INI, N_Ovladac, FI); driver && !driver->empty()) SQL.SetDriver(*driver);
  Vysledek = SQL.OpenSQLServer(std::string(N_Aplikace), ErrorHlaska, ServerINI, DatabazeINI, LoginINI, PasswINI,
                               false);
  if (Vysledek) return true;
  const ErrorKind kind = SQL.LastOpenError() ? SQL.LastOpenError()->Kind() : ErrorKind::Other;
  EH = ClassifyConnectionFailure(ErrorHlaska, kind);
  Report(Chyba(ConnectionFailureCode(EH), ErrorHlaska));
  return false;
}

void QuelvoRun::ExportList() {
  NazevPrehl = ViewOf(akcion);
  SQLQS = CreateSelect("", NazevPrehl, TakesTimeCondition(akcion) ? WDatumT : "");
  PomSTR = SQLI.WritelnZSQL(SQLQS, SQL, NazevPrehl, out_);
  if (PomSTR == "OK") return;
  Report(PomSTR == "NIC" ? Chyba(kExportFailed, "") : Chyba(kOtherError, PomSTR));
}
