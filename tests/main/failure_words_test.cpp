#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "main/failure_words.h"

namespace {

using db::Cause;

// Each failure as the database layer raises it, and the sentence an operator reads.
TEST(FailureWords, EachFailureInOnePlainSentence) {
  const db::Driver freetds = odbc::describe_driver("FreeTDS", "libtdsodbc.so");
  const app::FailureContext context{"quelvo", "ERP", &freetds, 0, 30};
  const db::ConnectTarget erp{"erp-sql", 1433, "", 5};
  const db::ConnectTarget instance{"erp-sql", 0, "ERP", 5};
  const struct {
    db::DatabaseError failure;
    std::string words;
  } cases[] = {
      {db::DatabaseError("x", {{"08S01", 20009, "Unable to connect"}}).with_target(erp),
       "nothing listens at erp-sql:1433 (the connection was refused): check the host and port in Server, and that SQL "
       "Server runs there and takes TCP connections"},
      {db::DatabaseError("x", Cause::InstanceUnknown, instance, {"MSSQLSERVER", "TEST"}),
       "the SQL Server Browser of erp-sql knows no instance ERP (it knows: MSSQLSERVER, TEST): check the instance name "
       "in Server"},
      {db::DatabaseError("x", Cause::BrowserSilent, instance),
       "no SQL Server Browser of erp-sql answered for the instance ERP within 5 s: check the host, that the SQL Server "
       "Browser runs there and that UDP 1434 is open, or give the port as Server=erp-sql,PORT"},
      {db::DatabaseError("x", {{"HYT00", 0, "Timeout expired"}}).with_target(erp),
       "erp-sql:1433 took the connection but did not finish the login within 5 s: check that SQL Server, and not "
       "another service, listens there, and that it is not overloaded"},
      {db::DatabaseError("x", {{"42000", 18456, "Login failed for user 'quelvo'."}}),
       "the server refused the login quelvo: check Login and Password (a SQL Server login; Windows accounts are not "
       "supported)"},
      // A time-out after the connection was made is the reply's; no limit set says so too.
      {db::DatabaseError("x", {{"HYT00", 0, "Timeout expired"}}),
       "the server's reply did not come within the time allowed (CekaniNaOdpoved): check the network and the server's "
       "load, or allow longer"},
      {db::DatabaseError("x", {{"HY000", 1222, "Lock request time out period exceeded."}}),
       "a lock held by another session was waited for longer than 30 s (CekaniNaZamek): find the session that holds it, "
       "or allow longer"},
      {db::DatabaseError("x", Cause::DriverMissing, {}, {"PostgreSQL"}),
       "no usable ODBC driver for SQL Server is installed (installed: PostgreSQL): install FreeTDS (tdsodbc) or "
       "Microsoft's ODBC Driver for SQL Server, or name the driver to use in Ovladac"},
      {db::DatabaseError("Invalid object name 'x'.", {{"42S02", 208, "Invalid object name 'x'."}}),
       "the driver or server reported: Invalid object name 'x'."},
  };
  for (const auto& c : cases) EXPECT_EQ(app::failure_words(c.failure, context), c.words) << c.failure.what();
}

// An encryption that failed is told with what the server showed: the certificate's names,
// issuer and days, and what to trust for it.
TEST(FailureWords, AnEncryptionThatFailedSaysWhatTheServerShowed) {
  using namespace std::chrono;
  db::CertificateSummary self_signed{"erp-sql", "erp-sql", sys_days(2025y / 1 / 1), sys_days(2026y / 3 / 31),
                                     {"erp-sql.firma.cz"}, {"10.0.0.5"}};
  db::CertificateSummary by_authority = self_signed;
  by_authority.issuer = "Firma CA";
  const db::DatabaseError refused("x", {{"01000", 20002, "Adaptive Server connection failed"}});
  const db::ConnectTarget erp{"erp-sql", 1433, "", 5};
  const auto failed = [&](Cause cause, const db::CertificateSummary& c) {
    return refused.with_encryption_failure(cause, c).with_target(erp);
  };
  const auto choice = [](db::EncryptionMode mode, std::string ca_file, std::string name) {
    db::EncryptionChoice c;
    c.mode = mode;
    c.ca_file = std::move(ca_file);
    c.certificate_name = std::move(name);
    return c;
  };
  const db::EncryptionChoice mandatory = choice(db::EncryptionMode::Mandatory, "", "");
  const db::EncryptionChoice with_ca = choice(db::EncryptionMode::Mandatory, "/etc/erp/ca.pem", "");
  const db::EncryptionChoice strict_for_name = choice(db::EncryptionMode::Strict, "", "erp.firma.cz");
  const struct {
    db::DatabaseError failure;
    db::EncryptionChoice choice;
    std::string words;
  } cases[] = {
      {failed(Cause::CertificateNotTrusted, self_signed), mandatory,
       "the server's certificate (for erp-sql.firma.cz, 10.0.0.5, self-signed) was not issued by an authority of the "
       "system's trust store: name the certificate itself in CertifikatCA (FreeTDS) or add it to the system's trust "
       "store, or set DuverovatCertifikatu=ano to take the certificate without verification"},
      {failed(Cause::CertificateNotTrusted, by_authority), with_ca,
       "the server's certificate (for erp-sql.firma.cz, 10.0.0.5, issued by Firma CA) was not issued by an authority "
       "of the CA file /etc/erp/ca.pem: name the authority's certificate in CertifikatCA (FreeTDS) or add it to the "
       "system's trust store, or set DuverovatCertifikatu=ano to take the certificate without verification"},
      {failed(Cause::CertificateExpired, by_authority), with_ca,
       "the server's certificate (for erp-sql.firma.cz, 10.0.0.5, issued by Firma CA) expired on 2026-03-31 (UTC): the "
       "server needs a new certificate"},
      {failed(Cause::CertificateForAnotherName, by_authority), strict_for_name,
       "the server's certificate (for erp-sql.firma.cz, 10.0.0.5, issued by Firma CA) is not for erp.firma.cz: write "
       "one of its names in Server, or the name to check in JmenoVCertifikatu"},
      {refused.with_encryption_failure(Cause::EncryptionNotOffered, std::nullopt).with_target(erp), strict_for_name,
       "the server erp-sql offers no encryption, which Sifrovani=striktni requires: give the server a certificate (SQL "
       "Server Configuration Manager), or set Sifrovani=volitelne, with which the password crosses the network in "
       "clear against such a server"},
  };
  for (const auto& c : cases) {
    app::FailureContext context;
    context.encryption = c.choice;
    EXPECT_EQ(app::failure_words(c.failure, context), c.words);
  }
}

// Every cause has its sentence, and every placeholder of a sentence is one that is filled.
TEST(FailureWords, EveryCauseHasWordsWithNothingLeftUnfilled) {
  std::set<Cause> worded;
  const db::Driver driver = odbc::describe_driver("D", "lib.so");
  for (const app::CauseWords& w : app::every_cause_words()) {
    worded.insert(w.cause);
    const db::DatabaseError failure("m", w.cause, {"h", 1, "i", 5}, {"a"});
    const std::string words = app::failure_words(failure, {"l", "d", &driver, 10, 20});
    EXPECT_EQ(words.find('{'), std::string::npos) << words;
  }
  for (int c = 0; c <= static_cast<int>(Cause::CertificateForAnotherName); ++c) {
    const auto cause = static_cast<Cause>(c);
    EXPECT_EQ(worded.count(cause), 1u) << db::to_string(cause);
  }
}

// The operator's manual's table of failures shows every sentence as the program says it.
TEST(FailureWords, TheManualShowsEverySentence) {
  std::ifstream file(std::filesystem::path(TESTS_DIR) / ".." / "docs" / "operators-manual.md", std::ios::binary);
  const std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(manual.empty());
  for (const app::CauseWords& w : app::every_cause_words())
    EXPECT_NE(manual.find("`" + std::string(w.words) + "`"), std::string::npos) << w.words;
}

}  // namespace
