// Each driver family's words for an encryption choice, from their documentation: FreeTDS's
// Encryption (off / request / require / strict) and, before 1.5, its freetds.conf settings
// "ca file" and "check certificate hostname"; Microsoft's Encrypt, TrustServerCertificate
// and HostNameInCertificate (Driver 18: Optional / Mandatory / Strict; before it yes / no).

#include "db/odbc/encryption.h"

#include "db/odbc/freetds_conf.h"
#include "db/odbc/odbc_error.h"

namespace odbc {
namespace {

[[noreturn]] void refuse(const Driver& driver, ConnectValue which, const std::string& why) {
  throw DatabaseError::refusing("The ODBC driver \"" + driver.name + "\" " + why, which);
}

// The attribute as it stands (a keyword's fixed value).
Keyword fixed(std::string key, std::string value) { return {std::move(key), std::move(value), false}; }
Keyword operators(std::string key, std::string value) { return {std::move(key), std::move(value), true}; }

const char* const kStore = "system";  // FreeTDS's word for the system's trust store

EncryptionPlan plan_freetds(const Driver& driver, const EncryptionChoice& c, std::string_view host,
                            [[maybe_unused]] int port) {
  EncryptionPlan plan;
  if (c.mode == EncryptionMode::Optional) {
    plan.keywords.push_back(fixed("Encryption", "request"));
    return plan;
  }
  const bool strict = c.mode == EncryptionMode::Strict;
  const bool from_1_5 = driver.is_freetds_from(1, 5);
  const std::string version = driver.version.empty() ? "whose version it does not tell before connecting"
                                                     : "of version " + driver.version;
  if (strict && !from_1_5) {
    refuse(driver, ConnectValue::Encryption,
           "(FreeTDS " + version + ") cannot encrypt strictly (TDS 8); FreeTDS 1.5 and Microsoft's ODBC Driver 18 can");
  }
  // The name to check only differs from the server's when it is written otherwise.
  const bool other_name = !c.certificate_name.empty() && c.certificate_name != host;
  if (other_name && !from_1_5) {
    refuse(driver, ConnectValue::CertificateName,
           "(FreeTDS " + version + ") checks the certificate for the server's name only: write the name the "
           "certificate is for in Server, or use FreeTDS 1.5 or Microsoft's ODBC Driver 18");
  }
  plan.keywords.push_back(fixed("Encryption", strict ? "strict" : "require"));
  if (c.trust_server_certificate) return plan;  // without a CA file FreeTDS takes any certificate
  const std::string ca_file = c.ca_file.empty() ? kStore : c.ca_file;
#ifdef _WIN32
  // FreeTDS tells its version only when called directly, which Windows' driver manager
  // does not allow: nothing here is known to take a CA file from the connection string.
  refuse(driver, ConnectValue::Encryption,
         "(FreeTDS) takes a CA file only from freetds.conf, which quelvo writes on Linux alone: use Microsoft's "
         "ODBC Driver 18, or trust the certificate without verification");
#else
  const struct {
    ConnectValue which;
    std::string_view value;
  } conf_values[] = {{ConnectValue::Encryption, host}, {ConnectValue::CaFile, ca_file},
                     {ConnectValue::CertificateName, c.certificate_name}};
  for (const auto& v : conf_values) {
    if (!v.value.empty() && !freetds_conf_keeps(v.value)) {
      refuse(driver, v.which,
             "(FreeTDS " + version + ") reads \"" + std::string(v.value) + "\" from freetds.conf, where \";\", \"#\", "
             "repeated or outer blanks and more than 200 characters do not stay as written");
    }
  }
  plan.freetds_section = "host = " + std::string(host) + "\nport = " + std::to_string(port) +
                         "\nencryption = " + (strict ? "strict" : "require") + "\nca file = " + ca_file +
                         "\ncheck certificate hostname = yes\n";
  if (other_name) plan.freetds_section += "certificate hostname = " + c.certificate_name + "\n";
#endif
  return plan;
}

EncryptionPlan plan_microsoft(const Driver& driver, const EncryptionChoice& c, std::string_view host) {
  EncryptionPlan plan;
  const bool driver_18 = driver.family == DriverFamily::MicrosoftOdbc && driver.major_version >= 18;
  if (c.mode == EncryptionMode::Optional) {
    // Driver 18 encrypts everything and checks the certificate unless told otherwise; the
    // older drivers encrypt as the server offers.
    if (driver_18) plan.keywords.push_back(fixed("Encrypt", "Optional"));
    return plan;
  }
  if (c.mode == EncryptionMode::Strict && !driver_18) {
    refuse(driver, ConnectValue::Encryption, "cannot encrypt strictly (TDS 8); Microsoft's ODBC Driver 18 can");
  }
  if (!c.ca_file.empty()) {
    refuse(driver, ConnectValue::CaFile,
           "verifies certificates against the system's certificate store only: add the authority's certificate "
           "there (on Windows to \"Trusted Root Certification Authorities\" of the local computer)");
  }
  const bool other_name = !c.certificate_name.empty() && c.certificate_name != host;
  if (other_name && !driver_18) {
    refuse(driver, ConnectValue::CertificateName,
           "checks the certificate for the server's name only: write the name the certificate is for in Server, or "
           "use Microsoft's ODBC Driver 18");
  }
  const char* mode = c.mode == EncryptionMode::Strict ? "Strict" : driver_18 ? "Mandatory" : "yes";
  plan.keywords.push_back(fixed("Encrypt", mode));
  plan.keywords.push_back(fixed("TrustServerCertificate", c.trust_server_certificate ? "yes" : "no"));
  if (other_name) plan.keywords.push_back(operators("HostNameInCertificate", c.certificate_name));
  return plan;
}

}  // namespace

EncryptionPlan plan_encryption(const Driver& driver, const EncryptionChoice& choice, std::string_view host, int port) {
  switch (driver.family) {
    case DriverFamily::FreeTds: return plan_freetds(driver, choice, host, port);
    case DriverFamily::MicrosoftOdbc:
    case DriverFamily::NativeClient:
    case DriverFamily::WindowsSqlServer: return plan_microsoft(driver, choice, host);
    case DriverFamily::Unknown: break;
  }
  if (choice.mode != EncryptionMode::Optional) {
    refuse(driver, ConnectValue::Encryption,
           "is of a kind quelvo does not know how to ask for encryption: use FreeTDS or Microsoft's ODBC Driver 18");
  }
  return {};
}

std::string describe_choice(const EncryptionChoice& c) {
  switch (c.mode) {
    case EncryptionMode::Optional: return "optional";
    case EncryptionMode::Mandatory:
      return c.trust_server_certificate ? "mandatory, certificate trusted without verification" : "mandatory";
    case EncryptionMode::Strict: return "strict";
  }
  return "optional";
}

}  // namespace odbc
