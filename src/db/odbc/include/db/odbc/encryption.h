// How a connection is to be encrypted, as the operator chose it, and how each driver family
// is told so. SQL Server encrypts at least the login of every client that can encrypt; the
// choice is whether the whole connection must be encrypted and the server's certificate
// verified, and whether TLS comes before the first packet (TDS 8, "strict").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/driver.h"

namespace odbc {

enum class EncryptionMode {
  Optional,   // as the server offers: the login at least, no certificate checked
  Mandatory,  // the whole connection, or no connection; the certificate verified
  Strict,     // TDS 8: TLS before the first packet; the certificate verified
};

struct EncryptionChoice {
  EncryptionMode mode = EncryptionMode::Optional;
  std::string ca_file;           // PEM of the authorities to trust; empty: the system's trust store
  std::string certificate_name;  // the name the certificate must be for; empty: the server's host
  bool trust_server_certificate = false;  // encrypt, but take any certificate (Mandatory only)
};

// One attribute of the connection string.
struct Keyword {
  std::string key;
  std::string value;
  bool operators_value = false;  // written as the driver's grammar quotes a value; else as it stands
};

// What a driver is told for a choice.
struct EncryptionPlan {
  std::vector<Keyword> keywords;
  // FreeTDS before 1.5 reads a CA file and the host-name check only from a section of
  // freetds.conf (freetds_conf.h): that section's settings, one "name = value" a line;
  // empty when no section is needed.
  std::string freetds_section;
};

// The plan for `choice` with `driver`, which connects to `host`:`port`. Throws DatabaseError
// of kind ValueRefused, before anything is sent, naming what the driver cannot do and what
// would do instead: a CA file for Microsoft's drivers (they trust the system's store), TDS 8
// before Microsoft's Driver 18 or FreeTDS 1.5, ...
EncryptionPlan plan_encryption(const Driver& driver, const EncryptionChoice& choice, std::string_view host, int port);

// What a run log says was asked for: "optional", "mandatory", "mandatory, certificate
// trusted without verification", "strict".
std::string describe_choice(const EncryptionChoice& choice);

}  // namespace odbc
