#include "main/encryption_words.h"

#include <chrono>
#include <cstdio>

namespace app {
namespace {

std::string day_of(std::chrono::system_clock::time_point t) {
  const std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(t)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

// "The server's certificate (for erp.example.com, 10.0.0.5, issued by Firma CA)".
std::string the_certificate(const db::DatabaseError& failure) {
  if (!failure.certificate()) return "The server's certificate";
  const db::CertificateSummary& c = *failure.certificate();
  return "The server's certificate (for " + db::certificate_name_list(c) + (c.self_issued() ? ", self-signed)" : ", issued by " + c.issuer + ")");
}

}  // namespace

std::string encryption_failure_sentence(const db::DatabaseError& failure, const db::EncryptionChoice& choice) {
  const std::string host = failure.target() ? failure.target()->host : std::string("the server");
  const std::string checked = choice.certificate_name.empty() ? host : choice.certificate_name;
  const std::string trusted_by = choice.ca_file.empty() ? "the system's trust store" : "the CA file " + choice.ca_file;
  switch (failure.cause()) {
    case db::Cause::EncryptionNotOffered:
      return "The server " + host + " offers no encryption, which Sifrovani=" +
             (choice.mode == db::EncryptionMode::Strict ? "striktni" : "povinne") +
             " requires: give the server a certificate (SQL Server Configuration Manager), or set Sifrovani=volitelne, "
             "with which the password crosses the network in clear against such a server";
    case db::Cause::StrictRequired:
      return "The server " + host + " takes only clients that start with TLS (TDS 8, SQL Server's \"Force Strict "
             "Encryption\"): set Sifrovani=striktni, with Microsoft's ODBC Driver 18 or FreeTDS 1.5";
    case db::Cause::CertificateNotTrusted: {
      const bool self_signed = failure.certificate() && failure.certificate()->self_issued();
      return the_certificate(failure) + " was not issued by an authority of " + trusted_by + ": " +
             (self_signed ? "name the certificate itself in CertifikatCA (FreeTDS), or set DuverovatCertifikatu=ano to "
                            "take it without verification"
                          : "name the authority's certificate in CertifikatCA (FreeTDS) or add it to the system's trust "
                            "store, or set DuverovatCertifikatu=ano to take the certificate without verification");
    }
    case db::Cause::CertificateExpired:
      return the_certificate(failure) + " expired on " + day_of(failure.certificate()->not_after) +
             " (UTC): the server needs a new certificate";
    case db::Cause::CertificateNotYetValid:
      return the_certificate(failure) + " is valid only from " + day_of(failure.certificate()->not_before) +
             " (UTC): check the clocks of this machine and of the server";
    case db::Cause::CertificateForAnotherName:
      return the_certificate(failure) + " is not for " + checked +
             ": write one of its names in Server, or the name to check in JmenoVCertifikatu";
    default: break;
  }
  return std::string("The encrypted connection failed: ") + failure.what();
}

std::string protection_words(db::Protection protection) {
  switch (protection) {
    case db::Protection::None: return "none";
    case db::Protection::LoginOnly: return "login";
    case db::Protection::All: return "all";
  }
  return "none";
}

}  // namespace app
