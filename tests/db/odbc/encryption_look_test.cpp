// What a look at a server tells about a failed encrypted connection, and about what a
// connection got: one table for each.
#include <gtest/gtest.h>

#include "db/odbc/encryption_look.h"
#include "db/odbc/prelogin_messages.h"

namespace odbc {
namespace {

using std::chrono::hours;
const auto kNow = std::chrono::system_clock::time_point() + hours(24 * 365 * 56);

CertificateSummary certificate_for(std::string name, hours from, hours until) {
  CertificateSummary c;
  c.subject = name;
  c.issuer = "Firma CA";
  c.dns_names = {std::move(name)};
  c.not_before = kNow + from;
  c.not_after = kNow + until;
  return c;
}

EncryptionLook answered(std::optional<std::uint8_t> answer, std::optional<CertificateSummary> c = std::nullopt,
                        bool tls_first = false) {
  return {true, answer, tls_first, std::move(c)};
}

TEST(EncryptionLook, TellsWhyAnEncryptedConnectionFailed) {
  const EncryptionChoice optional{}, mandatory{EncryptionMode::Mandatory, "", "", false},
      trusted{EncryptionMode::Mandatory, "", "", true}, strict{EncryptionMode::Strict, "", "", false},
      named{EncryptionMode::Mandatory, "", "erp.example.com", false};
  const auto good = certificate_for("erp", hours(-1), hours(1));
  const struct {
    const char* what;
    EncryptionChoice choice;
    EncryptionLook look;
    std::optional<Cause> cause;
  } cases[] = {
      {"nothing reached", mandatory, EncryptionLook{}, std::nullopt},
      {"no encryption offered", mandatory, answered(kEncryptNotSup), Cause::EncryptionNotOffered},
      {"... trusted alike", trusted, answered(kEncryptNotSup), Cause::EncryptionNotOffered},
      {"... optional has nothing to say", optional, answered(kEncryptNotSup), std::nullopt},
      {"TDS 8 alone, to an optional client", optional, answered(std::nullopt, std::nullopt, true),
       Cause::StrictRequired},
      {"TDS 8 alone, to a strict client: not why", strict, answered(std::nullopt, good, true), std::nullopt},
      {"no answer at all", mandatory, answered(std::nullopt), std::nullopt},
      {"expired", mandatory, answered(kEncryptOn, certificate_for("erp", hours(-2), hours(-1))),
       Cause::CertificateExpired},
      {"not yet valid", mandatory, answered(kEncryptOn, certificate_for("erp", hours(1), hours(2))),
       Cause::CertificateNotYetValid},
      {"another name", mandatory, answered(kEncryptOn, certificate_for("other", hours(-1), hours(1))),
       Cause::CertificateForAnotherName},
      {"the name to check", named, answered(kEncryptOn, good), Cause::CertificateForAnotherName},
      {"dates and name hold: the issuer", mandatory, answered(kEncryptOn, good), Cause::CertificateNotTrusted},
      {"trusted without verification: not the certificate", trusted, answered(kEncryptOn, good), std::nullopt},
      {"no certificate seen", mandatory, answered(kEncryptOn), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(encryption_failure(c.choice, "erp", c.look, kNow), c.cause) << c.what;
}

TEST(EncryptionLook, WhatAConnectionGotIsTheServersAnswerToItsWish) {
  const EncryptionChoice optional{}, mandatory{EncryptionMode::Mandatory, "", "", false};
  EXPECT_EQ(protection_of(optional, answered(kEncryptOff)), Protection::LoginOnly);
  EXPECT_EQ(protection_of(optional, answered(kEncryptReq)), Protection::All);
  EXPECT_EQ(protection_of(optional, answered(kEncryptOn)), Protection::All);
  EXPECT_EQ(protection_of(optional, answered(kEncryptNotSup)), Protection::None);
  EXPECT_EQ(protection_of(optional, answered(std::nullopt)), std::nullopt);
  // A driver told to encrypt everything connects so or not at all.
  EXPECT_EQ(protection_of(mandatory, EncryptionLook{}), Protection::All);
}

}  // namespace
}  // namespace odbc
