#include "db/session.h"

#include <cctype>

#include "db/odbc/statement.h"
#include "text/line_text.h"

namespace db {

const std::string_view kSessionOptions =
    "SET NOCOUNT ON\rSET ANSI_NULLS ON\rSET ANSI_NULL_DFLT_ON ON\rSET ANSI_PADDING ON\r"
    "SET ANSI_WARNINGS ON\rSET QUOTED_IDENTIFIER ON\rSET CURSOR_CLOSE_ON_COMMIT OFF\r"
    "SET CONCAT_NULL_YIELDS_NULL ON\rSET IMPLICIT_TRANSACTIONS OFF\rSET DATEFORMAT dmy\r"
    "SET DATEFIRST 1\rSET XACT_ABORT ON\rSET ARITHABORT ON\rSET NUMERIC_ROUNDABORT OFF\r"
    "SET LOCK_TIMEOUT -1";

namespace {

// Asked for in the connection string, FreeTDS sent this in a batch of its own after the login;
// without it FreeTDS sends nothing and the server's default would cut long text values.
constexpr std::string_view kTextSize = "SET TEXTSIZE 2147483647";

constexpr std::string_view kLockTimeoutOption = "SET LOCK_TIMEOUT ";

std::string preamble_text(std::optional<int> lock_timeout_ms = std::nullopt) {
  std::string options(kSessionOptions);
  // The options end with the lock time-out, which a setting may bound.
  if (lock_timeout_ms) options = options.substr(0, options.rfind(kLockTimeoutOption)) + std::string(kLockTimeoutOption) +
                                 std::to_string(*lock_timeout_ms);
  std::string text = text::crlf_lines(options);
  text::append_crlf_lines(text, kTextSize);
  return text;
}

}  // namespace

const std::string& connection_preamble() {
  static const std::string preamble = preamble_text();
  return preamble;
}

std::string connection_preamble(int lock_timeout_ms) { return preamble_text(lock_timeout_ms); }

void Session::set_time_limits(TimeLimits limits) {
  limits_ = limits;
  own_preamble_.reset();
  if (limits.lock_timeout_ms != -1) own_preamble_ = connection_preamble(limits.lock_timeout_ms);
}

const std::string& Session::preamble() const { return own_preamble_ ? *own_preamble_ : connection_preamble(); }

Session::Session() = default;

Session::~Session() { close(); }

void Session::open(const ConnectParams& params) {
  close();
  params_ = params;
  // A new session: a loss on it may be repaired, whatever happened on the last one.
  reconnected_ = false;
  connect_or_close();
}

void Session::connect_or_close() {
  try {
    connect();
  } catch (const DatabaseError& e) {
    close();
    throw SessionOpenError(e);
  } catch (const std::exception& e) {
    close();
    throw SessionOpenError(DatabaseError(e.what(), {}));
  }
}

void Session::connect() {
  if (!env_) env_.emplace(driver_);
  auto connection = std::make_unique<odbc::Connection>(*env_);
  connection->connect(params_);
  connection_ = std::move(connection);
  options_pending_ = true;
}

std::unique_ptr<Session> Session::open_another(std::optional<int> login_timeout_seconds) const {
  auto other = std::make_unique<Session>();
  other->driver_ = driver_;
  other->params_ = params_;
  other->set_time_limits(limits_);
  if (login_timeout_seconds) other->params_.login_timeout_seconds = *login_timeout_seconds;
  other->connect_or_close();
  return other;
}

void Session::recover_lost_connection(const odbc::DatabaseError& loss) {
  // Rows still streaming belong to the lost connection; a new one cannot continue them.
  if (reconnected_ || streaming_query_) throw loss;
  reconnected_ = true;
  if (connection_) connection_->disconnect();
  try {
    connect();
  } catch (...) {
    connection_.reset();
    throw;
  }
}

void Session::server_answered(bool options_applied) {
  reconnected_ = false;
  // After an error the options stay due: a batch the server refused whole (a syntax error)
  // ran none of them.
  if (options_applied) options_pending_ = false;
}

std::optional<odbc::DatabaseError> Session::options_failure() {
  // SQL Server names the failing line of a batch in a field of its own, but a driver manager
  // in between may not pass it on (Wine's odbc32 gives a value of its own): run alone, the
  // options tell for themselves. Harmless when they had run: they only set what they set.
  try {
    run_options_alone();
    return std::nullopt;
  } catch (const odbc::DatabaseError& options_error) {
    return options_error;
  }
}

void Session::run_options_alone() {
  odbc::Statement(live_connection()).execute(preamble());
  server_answered(true);
}

SessionOpenError Session::open_failed(const odbc::DatabaseError& error) {
  close();
  return SessionOpenError(error);
}

void Session::close() noexcept {
  // The streaming statement must go before the connection it runs on.
  if (streaming_query_) streaming_query_->clear_result();
  connection_.reset();
}

bool Session::is_open() const { return connection_ && connection_->connected() && !connection_->dead(); }

odbc::Connection& Session::live_connection() {
  if (!connection_ || !connection_->connected()) throw odbc::DatabaseError("Not connected to the database server", {});
  return *connection_;
}

std::optional<Protection> Session::protection() const {
  return connection_ && is_open() ? connection_->protection() : std::nullopt;
}

std::unique_ptr<Query> Session::create_query() { return std::make_unique<Query>(this); }

}  // namespace db
