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

// "{" + value + "}" with every "}" doubled: how Microsoft's ODBC Driver (and FreeTDS from
// 1.4) reads a braced value.
std::string doubled_braces(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// FreeTDS before 1.4 (Debian 12's 1.3.17) reads a braced value up to the first "};" and
// undoes no doubling, and an unbraced one up to the first ";". So a value is braced when it
// has no "}", written bare when it has no ";" and does not begin with "{", else braced as
// it stands; the forms agree with the later FreeTDS's reading except in the last case.
std::string freetds_value(std::string_view key, std::string_view value) {
  if (value.find('}') == std::string_view::npos) return "{" + std::string(value) + "}";
  if (value.find(';') == std::string_view::npos && value.front() != '{') return std::string(value);
  if (value.find("};") == std::string_view::npos) return "{" + std::string(value) + "}";
  // Said in words: a result line shows ";" as ",". A database name gets here only with
  // letters outside ASCII (database_outside_string).
  const std::string also = key == "DATABASE" ? " and letters outside ASCII" : "";
  throw DatabaseError("The FreeTDS ODBC driver cannot take a " + std::string(key) +
                          " that contains \"}\" followed by a semicolon" + also,
                      Cause::Unknown);
}

// FreeTDS 1.3 cannot read a database name with "};" from the connection string; such a
// name goes as the current catalog set before connecting, which the driver sends in the
// login just as DATABASE=. Through unixODBC (driver_manager.h: FreeTDS whose library does
// not load) that attribute reaches the driver's ANSI entry, which FreeTDS reads as Latin-1
// (a name in UTF-8 would arrive mangled), so only an ASCII name goes this way. Microsoft's
// drivers read every name from the string.
bool database_outside_string(const Driver& driver, std::string_view database) {
  return driver.family == DriverFamily::FreeTds && database.find("};") != std::string_view::npos &&
         std::all_of(database.begin(), database.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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

}  // namespace

void check_connect_values(const Driver& driver, const ConnectParams& p) {
  // The driver manager reads the name up to the first "}" and knows no escape.
  if (driver.name.find('}') != std::string::npos)
    throw DatabaseError::refusing("An ODBC driver name cannot contain \"}\"", ConnectValue::Driver);
  const std::optional<ServerAddress>& address = p.server.address();
  const struct {
    ConnectValue which;
    std::string_view key;
    std::string_view value;
    bool sent;
  } values[] = {
      {ConnectValue::Server, "SERVER", address ? std::string_view(address->host) : std::string_view(), true},
      {ConnectValue::Database, "DATABASE", p.database, !database_outside_string(driver, p.database)},
      {ConnectValue::User, "UID", p.user, !p.trusted},
      {ConnectValue::Password, "PWD", p.password, !p.trusted},
  };
  plan_encryption(driver, p.encryption, address ? address->host : std::string_view(), 0);
  for (const auto& v : values) {
    if (!v.sent) continue;
    if (driver.family == DriverFamily::FreeTds) {
      freetds_value(v.key, v.value);  // throws for what FreeTDS 1.3 cannot read back
    } else if (!driver.doubles_closing_braces() && v.value.find('}') != std::string_view::npos) {
      throw DatabaseError::refusing("The ODBC driver \"" + driver.name + "\" ends a braced value at the first \"}\": a " +
                                        std::string(v.key) + " cannot contain one",
                                    v.which);
    }
  }
}

ConnectionString build_connection_string(const Driver& driver, const ConnectParams& p, const std::string& host,
                                         int port) {
  const bool freetds = driver.family == DriverFamily::FreeTds;
  const EncryptionPlan encryption = plan_encryption(driver, p.encryption, host, port);
  // Every pair ends with ";": FreeTDS 1.3 finds the end of a braced value only by "};".
  std::string s = "DRIVER={" + driver.name + "};";
  auto add = [&](std::string_view key, std::string_view value) {
    s += key;
    s += '=';
    if (freetds) {
      s += freetds_value(key, value);
    } else if (driver.doubles_closing_braces()) {
      s += doubled_braces(value);
    } else {
      s += "{" + std::string(value) + "}";  // check_connect_values refuses a "}"
    }
    s += ';';
  };
  if (freetds && !encryption.freetds_section.empty()) {
    s += "Servername=" + std::string(kFreetdsSection) + ";Port=" + std::to_string(port) + ";";
  } else if (freetds) {
    add("SERVER", host);
    s += "Port=" + std::to_string(port) + ";";
  } else {
    add("SERVER", "tcp:" + host + "," + std::to_string(port));
  }
  if (!p.database.empty() && !database_outside_string(driver, p.database)) add("DATABASE", p.database);
  if (p.trusted) {
    s += "Trusted_Connection=Yes;";
  } else {
    add("UID", p.user);
    add("PWD", p.password);
  }
  if (!p.application.empty()) add("APP", p.application);
  switch (driver.family) {
    case DriverFamily::FreeTds:
      // "auto" falls back to the Sybase protocol against a silent server and hangs for
      // minutes. No TextSize: asked for one, FreeTDS sends it in an exchange of its own after
      // the login; the session sends it with its options instead. Packets of 16383 bytes,
      // the most an encrypted connection takes, cut a large export's reads to a quarter of
      // those with the default 4096.
      s += "TDS_Version=7.4;ClientCharset=UTF-8;PacketSize=16383;";
      break;
    case DriverFamily::MicrosoftOdbc:
      s += "MARS_Connection=no;AutoTranslate=no;ConnectRetryCount=0;";  // our own rule retries
      break;
    case DriverFamily::NativeClient:
    case DriverFamily::WindowsSqlServer:
      s += "MARS_Connection=no;AutoTranslate=no;";
      break;
    case DriverFamily::Unknown:
      break;
  }
  for (const Keyword& k : encryption.keywords) {
    if (k.operators_value) {
      add(k.key, k.value);
    } else {
      s += k.key + "=" + k.value + ";";
    }
  }
  return {s, encryption.freetds_section};
}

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

  auto attempt = std::make_shared<DriverConnect>();
  attempt->env = env_->shared_handle();
  SQLHANDLE h = SQL_NULL_HANDLE;
  check(SQLAllocHandle(SQL_HANDLE_DBC, env_->get(), &h), SQL_HANDLE_ENV, env_->get(), "SQLAllocHandle");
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
  const ConnectionString connection = build_connection_string(driver, params, endpoint.host, endpoint.port);
  attempt->text = to_wide(connection.text);
  const auto asked = Clock::now();
  bool in_time = false;
  {
    // Read by the driver as the connect begins; given back when this wait ends, so that a
    // connect left to itself holds no turn of the next one's.
#ifndef _WIN32
    std::optional<FreetdsConfFile> conf;
    if (!connection.freetds_section.empty()) conf.emplace(connection.freetds_section);
#endif
    in_time = platform::finish_by([attempt] { attempt->run(); }, deadline + kDriverGrace);
  }
  if (!in_time) {
    throw DatabaseError("The ODBC driver did not end the login within " + std::to_string(params.login_timeout_seconds) +
                            " s",
                        Cause::LoginTimeout, target);
  }
  try {
    check(attempt->rc, SQL_HANDLE_DBC, h, "SQLDriverConnect");
  } catch (const DatabaseError& e) {
    // FreeTDS tells a refused connection and one that was never answered alike; the time it
    // took tells them apart.
    const auto waited = Clock::now() - asked;
    if (e.cause() == Cause::ConnectionRefused && waited >= std::chrono::milliseconds(900 * login_timeout))
      throw e.with_cause(Cause::NoAnswer).with_target(target);
    if (driver.family == DriverFamily::Unknown && e.kind() != ErrorKind::LoginRefused &&
        e.kind() != ErrorKind::DatabaseUnavailable)
      throw e.with_cause(Cause::DriverNotRecognised).with_target(target);
    throw explained(e, params, endpoint).with_target(target);
  }
  attempt->connected = false;
  handle_ = std::move(attempt->handle);
  connected_ = true;
  target_ = target;
  encryption_ = params.encryption;
  const bool free_tds = driver.family == DriverFamily::FreeTds;
#ifdef _WIN32
  data_forms_ = DriverDataForms{.raw_values = free_tds, .utf8_text = false};
#else
  data_forms_ = DriverDataForms{.raw_values = free_tds, .utf8_text = free_tds};
#endif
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
