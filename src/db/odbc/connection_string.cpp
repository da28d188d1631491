// The connection string: each value written so that the driver reads it back exactly, the
// driver family's own keywords, and the encryption's.
#include <algorithm>

#include "db/odbc/connection.h"
#include "db/odbc/freetds_conf.h"
#include "db/odbc/odbc_error.h"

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

}  // namespace

bool database_outside_string(const Driver& driver, std::string_view database) {
  return driver.family == DriverFamily::FreeTds && database.find("};") != std::string_view::npos &&
         std::all_of(database.begin(), database.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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

}  // namespace odbc
