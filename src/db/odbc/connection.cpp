#include "db/odbc/connection.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#ifndef _WIN32
#include "db/odbc/driver_manager.h"
#endif
#include "db/odbc/driver_registry.h"
#include "db/odbc/driver_settings.h"
#include "db/odbc/encryption_look.h"
#include "db/odbc/freetds_conf.h"
#include "db/odbc/prelogin_messages.h"
#include "db/odbc/odbc_error.h"
#include "db/odbc/server_address.h"
#include "db/odbc/wide_text.h"
#include "platform/bounded_call.h"

namespace odbc {
namespace {

// A connect handed to the driver: what it works on is its own, so that a driver that does
// not return in time can be left to it (platform::finish_by).
struct DriverConnect {
  std::shared_ptr<EnvHandle> env;  // the environment must outlive the connection handle
  DbcHandle handle;
  WideText text;
  SQLRETURN rc = SQL_ERROR;
  bool connected = false;

  void run() {
    SQLWCHAR out[1024];
    SQLSMALLINT out_len = 0;
    rc = SQLDriverConnectW(handle.get(), nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), out, 1024,
                           &out_len, SQL_DRIVER_NOPROMPT);
    connected = SQL_SUCCEEDED(rc);
    // The string holds the password; do not keep it around longer than needed.
    std::fill(text.begin(), text.end(), SQLWCHAR{0});
  }
  ~DriverConnect() {
    // Only a connect that was given up ends here connected.
    if (connected) SQLDisconnect(handle.get());
  }
};

// Drivers keep their login time-out per phase (FreeTDS: the TCP connect to each address,
// then each read), not as one total; what they take beyond it, and a second's grace for
// their own report, ends the wait.
constexpr std::chrono::seconds kDriverGrace{1};

#ifndef _WIN32
// SQL_DRIVER_VER of a connection not yet made: FreeTDS called directly tells it ("01.03.0017");
// the driver manager does not, and gives "".
std::string version_before_connecting(SQLHENV env) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &h))) return {};
  const DbcHandle dbc(h);
  SQLWCHAR version[32] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(h, SQL_DRIVER_VER, version, sizeof version, &length))) return {};
  std::string text;
  for (const SQLWCHAR* c = version; *c != 0 && c < version + 31; ++c) text += static_cast<char>(*c);
  return text;
}
#endif

// When a look at the server (encryption_look.h) gives up: within the login time-out, and
// soon, as a server's pre-login answer comes at once.
std::chrono::steady_clock::time_point look_deadline(int login_timeout_seconds) {
  constexpr std::chrono::seconds kLookTime(3);
  return std::chrono::steady_clock::now() + std::min(kLookTime, std::chrono::seconds(login_timeout_seconds));
}

// A failure that the driver tells in general words ("Adaptive Server connection failed"),
// explained by a look at the server where it was the encryption that failed; else `e`.
DatabaseError explained(const DatabaseError& e, const ConnectParams& params, const Endpoint& endpoint) {
  if (e.kind() != ErrorKind::Other && e.kind() != ErrorKind::ConnectionLost) return e;
  const EncryptionChoice& choice = params.encryption;
  const bool verified = choice.mode != EncryptionMode::Optional && !choice.trust_server_certificate;
  const std::string& name = choice.certificate_name.empty() ? endpoint.host : choice.certificate_name;
  const EncryptionLook look = look_at_encryption(endpoint.host, endpoint.port, verified ? kEncryptOn : kEncryptOff,
                                                verified, name, look_deadline(params.login_timeout_seconds));
  const std::optional<Cause> cause = encryption_failure(choice, endpoint.host, look, std::chrono::system_clock::now());
  return cause ? e.with_encryption_failure(*cause, look.certificate) : e;
}

// A connection handle for the driver's connect: its login time-out set and, where the string
// cannot carry it, its database.
std::shared_ptr<DriverConnect> prepare_connect(const Environment& env, const Driver& driver, const ConnectParams& params,
                                               SQLULEN login_timeout) {
  auto attempt = std::make_shared<DriverConnect>();
  attempt->env = env.shared_handle();
  SQLHANDLE h = SQL_NULL_HANDLE;
  check(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &h), SQL_HANDLE_ENV, env.get(), "SQLAllocHandle");
  attempt->handle = DbcHandle(h);
  check(SQLSetConnectAttrW(h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(login_timeout), 0),
        SQL_HANDLE_DBC, h, "SQLSetConnectAttr");
  if (database_outside_string(driver, params.database)) {
    // SQL_NTS: unixODBC converts the text for the driver's ANSI entry only then; given a
    // length, it would pass the UTF-16 bytes on as they are.
    WideText database = to_wide(params.database);
    check(SQLSetConnectAttrW(h, SQL_ATTR_CURRENT_CATALOG, database.data(), SQL_NTS), SQL_HANDLE_DBC, h,
          "SQLSetConnectAttr");
  }
  return attempt;
}

// Runs the driver's connect; false when the driver did not end it by `deadline` and the
// drivers' grace, and is left to it.
bool connect_in_time(const std::shared_ptr<DriverConnect>& attempt, [[maybe_unused]] const std::string& freetds_section,
                     std::chrono::steady_clock::time_point deadline) {
  // Read by the driver as the connect begins; given back when this wait ends, so that a
  // connect left to itself holds no turn of the next one's.
#ifndef _WIN32
  std::optional<FreetdsConfFile> conf;
  if (!freetds_section.empty()) conf.emplace(freetds_section);
#endif
  return platform::finish_by([attempt] { attempt->run(); }, deadline + kDriverGrace);
}

// The error of a login that the driver refused (`e`), told as precisely as what is known
// allows: `waited` since the connect was asked for.
DatabaseError login_failure(const DatabaseError& e, const Driver& driver, const ConnectParams& params,
                            const Endpoint& endpoint, const ConnectTarget& target,
                            std::chrono::steady_clock::duration waited, SQLULEN login_timeout) {
  // FreeTDS tells a refused connection and one that was never answered alike; the time it
  // took tells them apart.
  if (e.cause() == Cause::ConnectionRefused && waited >= std::chrono::milliseconds(900 * login_timeout))
    return e.with_cause(Cause::NoAnswer).with_target(target);
  if (driver.family == DriverFamily::Unknown && e.kind() != ErrorKind::LoginRefused &&
      e.kind() != ErrorKind::DatabaseUnavailable)
    return e.with_cause(Cause::DriverNotRecognised).with_target(target);
  return explained(e, params, endpoint).with_target(target);
}

// How the driver gives values and text on this platform.
DriverDataForms data_forms_of(const Driver& driver) {
  const bool free_tds = driver.family == DriverFamily::FreeTds;
#ifdef _WIN32
  return DriverDataForms{.raw_values = free_tds, .utf8_text = false};
#else
  return DriverDataForms{.raw_values = free_tds, .utf8_text = free_tds};
#endif
}

}  // namespace

Environment::Environment(std::string_view configured_driver) {
  prepare_driver_environment();
#ifndef _WIN32
  // Known before the first ODBC call, which goes to the library chosen for the driver.
  driver_ = find_driver(configured_driver, SQL_NULL_HENV);
  route_calls_for_driver(driver_);
#endif
  SQLHANDLE h = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) {
    throw DatabaseError("Cannot allocate the ODBC environment", {});
  }
  handle_ = std::make_shared<EnvHandle>(h);
  check(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, h, "SQLSetEnvAttr");
#ifdef _WIN32
  // Windows lists its drivers through the environment.
  driver_ = find_driver(configured_driver, h);
#else
  if (driver_.family == DriverFamily::FreeTds) driver_.version = version_before_connecting(h);
#endif
}

Connection::Connection(const Environment& env) : env_(&env) {}

Connection::~Connection() { disconnect(); }

void Connection::connect(const ConnectParams& params) {
  disconnect();
  const Driver& driver = env_->driver();
  check_connect_values(driver, params);
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::seconds(params.login_timeout_seconds);
  // The lookups leave the login a second at least.
  const Endpoint endpoint =
      resolve_server(params.server, params.login_timeout_seconds, deadline - std::chrono::seconds(1));
  const std::optional<ServerAddress>& address = params.server.address();
  const ConnectTarget target{endpoint.host, endpoint.port, address ? address->instance : std::string(),
                             params.login_timeout_seconds};
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
  const auto login_timeout = static_cast<SQLULEN>(std::max<long long>(1, left.count()));

  const std::shared_ptr<DriverConnect> attempt = prepare_connect(*env_, driver, params, login_timeout);
  const ConnectionString connection = build_connection_string(driver, params, endpoint.host, endpoint.port);
  attempt->text = to_wide(connection.text);
  const auto asked = Clock::now();
  if (!connect_in_time(attempt, connection.freetds_section, deadline)) {
    throw DatabaseError("The ODBC driver did not end the login within " + std::to_string(params.login_timeout_seconds) +
                            " s",
                        Cause::LoginTimeout, target);
  }
  try {
    check(attempt->rc, SQL_HANDLE_DBC, attempt->handle.get(), "SQLDriverConnect");
  } catch (const DatabaseError& e) {
    throw login_failure(e, driver, params, endpoint, target, Clock::now() - asked, login_timeout);
  }
  attempt->connected = false;
  handle_ = std::move(attempt->handle);
  connected_ = true;
  target_ = target;
  encryption_ = params.encryption;
  data_forms_ = data_forms_of(driver);
}

void Connection::disconnect() noexcept {
  if (connected_) SQLDisconnect(handle_.get());
  connected_ = false;
  handle_.reset();
}

std::optional<Protection> Connection::protection() const {
  if (!connected_) return std::nullopt;
  EncryptionLook look;
  if (encryption_.mode == EncryptionMode::Optional) {
    look = look_at_encryption(target_.host, target_.port, kEncryptOff, false, target_.host,
                              look_deadline(target_.timeout_seconds));
  }
  return protection_of(encryption_, look);
}

bool Connection::dead() const {
  if (!connected_) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(handle_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace odbc
