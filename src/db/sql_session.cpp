#include "db/sql_session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "db/overloaded.h"
#include "db/sql_literals.h"
#include "platform/text_file.h"

const std::string_view kSessionOptions =
    "SET NOCOUNT ON\rSET ANSI_NULLS ON\rSET ANSI_NULL_DFLT_ON ON\rSET ANSI_PADDING ON\r"
    "SET ANSI_WARNINGS ON\rSET QUOTED_IDENTIFIER ON\rSET CURSOR_CLOSE_ON_COMMIT OFF\r"
    "SET CONCAT_NULL_YIELDS_NULL ON\rSET IMPLICIT_TRANSACTIONS OFF\rSET DATEFORMAT dmy\r"
    "SET DATEFIRST 1\rSET XACT_ABORT ON\rSET ARITHABORT ON\rSET NUMERIC_ROUNDABORT OFF\r"
    "SET LOCK_TIMEOUT -1";

namespace {

const char kMissingDriver[] = "Na lokálním počítači není nainstalován SQL Server Native Client.\r(";

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

bool IsGoLine(std::string_view line) {
  const std::string_view t = Trim(line);
  return t.size() == 2 && (t[0] == 'G' || t[0] == 'g') && (t[1] == 'O' || t[1] == 'o');
}

db::Variant ToVariant(const Field& f) {
  if (f.IsNull()) return db::SqlNull{};
  if (f.Kind() == FieldKind::Boolean) return f.AsBoolean();
  return std::visit(Overloaded{
                        [](std::monostate) -> db::Variant { return db::SqlNull{}; },
                        [](std::int64_t v) -> db::Variant { return v; },
                        [](double v) -> db::Variant { return v; },
                        [](const std::string& v) -> db::Variant { return v; },
                        [&](const SqlTimestamp&) -> db::Variant { return f.AsString(); },
                    },
                    f.Value());
}

}  // namespace

TSQL::TSQL(TMultiThreadSQL* aMultiThreadSQL) : FMultiThreadSQL(aMultiThreadSQL) {}

TSQL::~TSQL() { CloseSQLServer(); }

bool TSQL::OpenSQLServer(const std::string& aApplicationName, std::string& aErrMsg,
                         const std::string& aNazevSer, const std::string& aNazevDB,
                         const std::string& aUserName, const std::string& aHeslo, bool aNTAutority) {
  aErrMsg.clear();
  last_open_error_.reset();
  CloseSQLServer();
  params_ = odbc::ConnectParams{};
  params_.driver = driver_;
  params_.server = aNazevSer;
  params_.database = aNazevDB;
  params_.user = aUserName;
  params_.password = aHeslo;
  params_.trusted = aNTAutority;
  params_.application = aApplicationName;
  try {
    Connect();
    return true;
  } catch (const EMSError& e) {
    CloseSQLServer();
    aErrMsg = e.what();
    if (e.Kind() == ErrorKind::DriverMissing) aErrMsg = kMissingDriver + aErrMsg + ")";
    last_open_error_ = e;
  } catch (const std::exception& e) {
    CloseSQLServer();
    aErrMsg = e.what();
    last_open_error_ = EMSError(e.what(), {});
  }
  return false;
}

void TSQL::Connect() {
  auto connection = std::make_unique<odbc::Connection>(env_);
  connection->Connect(params_);
  FSQLServer = std::move(connection);
  OnConnect();
}

void TSQL::OnConnect() {
  FBylaDetekceZtratySpojeni = false;
  // A loss during the options batch is a loss before the connect completed: it raises.
  auto query = CreateQuery();
  query->SetNeverReexecute();
  ExecSQL(kSessionOptions, query.get());
}

void TSQL::RecoverLostConnection(const EMSError& loss) {
  if (FBylaDetekceZtratySpojeni) throw loss;
  FBylaDetekceZtratySpojeni = true;
  if (FSQLServer) FSQLServer->Disconnect();
  try {
    Connect();
  } catch (...) {
    FSQLServer.reset();
    throw;
  }
}

void TSQL::CloseSQLServer() noexcept { FSQLServer.reset(); }

bool TSQL::IsSQLOpen() const { return FSQLServer && FSQLServer->Connected() && !FSQLServer->Dead(); }

odbc::Connection& TSQL::Connection() {
  if (!FSQLServer || !FSQLServer->Connected()) throw EMSError("Not connected to the database server", {});
  return *FSQLServer;
}

std::unique_ptr<TSQLQuery> TSQL::CreateQuery() { return std::make_unique<TSQLQuery>(this); }

void TSQL::ExecSQL(std::string_view sql, TSQLQuery* aSQLQuery) {
  const std::vector<std::string> lines = platform::split_lines(sql);
  std::unique_ptr<TSQLQuery> own;
  TSQLQuery* query = aSQLQuery;
  if (!query) {
    own = CreateQuery();
    query = own.get();
  }
  std::string piece;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool go = IsGoLine(lines[i]);
    if (!go) {
      piece += lines[i];
      piece += "\r\n";
    }
    if (go || i + 1 == lines.size()) {
      // Nothing since the last GO: there is no statement to send.
      if (!piece.empty()) {
        query->SetText(piece);
        query->Execute();
      }
      piece.clear();
    }
  }
}

bool TSQL::IsEmptyTab(std::string_view tabName, std::string_view where) {
  std::string w(where);
  if (!Trim(where).empty()) w = "WHERE " + w;
  auto query = CreateQuery();
  query->SQL().push_back("IF EXISTS(SELECT * FROM " + std::string(tabName) + " " + w + ") SELECT 1 ELSE SELECT 0");
  query->Open();
  const int v = query->Fields(0).AsInteger();
  query->Close();
  return v == 0;
}

bool TSQL::ExistSQLObject(std::string_view What) {
  auto query = CreateQuery();
  query->SetText("IF (OBJECT_ID(" + db::NQuotedStr(What) + ")IS NOT NULL) SELECT 1 ELSE SELECT 0");
  query->Open();
  const int v = query->Fields(0).AsInteger();
  query->Close();
  return v == 1;
}

int TSQL::SELECT(std::string_view aSelect, const std::vector<SelectSlot>& aValues) {
  auto query = CreateQuery();
  query->SetText(aSelect);
  query->Open();
  const int rows = static_cast<int>(query->RecordCount());
  const std::size_t n = query->Eof() ? 0 : std::min<std::size_t>(aValues.size(), static_cast<std::size_t>(query->FieldCount()));
  for (std::size_t i = 0; i < aValues.size(); ++i) {
    if (i < n) {
      const Field f = query->Fields(static_cast<int>(i));
      std::visit(Overloaded{
                     [&](long double* p) { *p = f.AsFloat(); },
                     [&](TCurrency* p) { *p = TCurrency{std::llround(f.AsFloat() * 10000.0)}; },
                     [&](db::Variant* p) { *p = ToVariant(f); },
                     // all 64 bits: a 32-bit read would wrap large keys
                     [&](std::int64_t* p) { *p = f.AsLargeInt(); },
                 },
                 aValues[i]);
    } else {
      std::visit(Overloaded{
                     [](long double* p) { *p = 0; },
                     [](TCurrency* p) { *p = TCurrency{}; },
                     [](db::Variant* p) { *p = db::SqlNull{}; },
                     [](std::int64_t* p) { *p = 0; },
                 },
                 aValues[i]);
    }
  }
  return rows;
}

void TSQL::DropTempTab(std::string_view tabName) {
  const std::string name(tabName);
  ExecSQL("IF OBJECT_ID(N'tempdb.." + name + "') IS NOT NULL BEGIN DROP TABLE " + name + " END");
}

EMSError CreateSQLException(long aErrorCode, const std::string& aMsg, int aMsgState, int aMsgSeverity) {
  return EMSError(aMsg, aErrorCode, static_cast<unsigned char>(aMsgState), static_cast<unsigned char>(aMsgSeverity));
}
