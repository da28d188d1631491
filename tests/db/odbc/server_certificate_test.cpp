// Certificates read for the words of a failure. certificates/*.der were made with the
// openssl command: an authority, and a certificate it signed for erp.example.com,
// 10.0.0.5, *.erp.example.net and fe80::1, valid from 2026-12-13 23:15:26 for ten years.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/odbc/server_certificate.h"
#include "support/temp_files.h"

namespace odbc {
namespace {

std::string fixture(const std::string& name) {
  return testsupport::read_file(std::filesystem::path(TESTS_DIR) / "db/odbc/certificates" / name);
}

std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min, int s) {
  return std::chrono::sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(h) + std::chrono::minutes(min) +
         std::chrono::seconds(s);
}

TEST(ServerCertificate, ReadsWhoItIsForWhoIssuedItAndWhenItHolds) {
  const auto c = read_certificate(fixture("server.der"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->subject, "erp.example.com");
  EXPECT_EQ(c->issuer, "Test Authority");
  EXPECT_FALSE(c->self_issued());
  EXPECT_EQ(c->dns_names, (std::vector<std::string>{"erp.example.com", "*.erp.example.net"}));
  EXPECT_EQ(c->ip_addresses, (std::vector<std::string>{"10.0.0.5", "fe80:0:0:0:0:0:0:1"}));
  EXPECT_EQ(c->not_before, utc(2026, 12, 13, 23, 15, 26));
  EXPECT_EQ(c->not_after, utc(2036, 12, 10, 23, 15, 26));
  EXPECT_EQ(certificate_name_list(*c), "erp.example.com, *.erp.example.net, 10.0.0.5, fe80:0:0:0:0:0:0:1");

  const auto issuer = read_certificate(fixture("authority.der"));
  ASSERT_TRUE(issuer);
  EXPECT_TRUE(issuer->self_issued());
}

TEST(ServerCertificate, WhatIsNotACertificateReadsAsNothing) {
  const std::string der = fixture("server.der");
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{10}, der.size() / 2, der.size() - 1}) {
    EXPECT_FALSE(read_certificate(der.substr(0, cut))) << cut;
  }
  std::string longer = der;
  longer[1] = '\x84';  // a length of four bytes that runs past the end
  EXPECT_FALSE(read_certificate(longer));
}

TEST(ServerCertificate, NamesAreCheckedAsTlsClientsCheckThem) {
  const auto c = read_certificate(fixture("server.der"));
  ASSERT_TRUE(c);
  const struct {
    const char* host;
    bool covered;
  } cases[] = {
      {"erp.example.com", true},   {"ERP.Example.COM", true},   {"other.example.com", false},
      {"a.erp.example.net", true}, {"erp.example.net", false},  {"a.b.erp.example.net", false},
      {"10.0.0.5", true},          {"10.0.0.6", false},         {"fe80:0:0::1", true},
      {"Test Authority", false},   {"::1", false},
  };
  for (const auto& k : cases) EXPECT_EQ(certificate_names(*c, k.host), k.covered) << k.host;
  // Without alternative names the common name stands in.
  CertificateSummary old;
  old.subject = "erp.example.com";
  EXPECT_TRUE(certificate_names(old, "erp.example.com"));
  EXPECT_FALSE(certificate_names(old, "other.example.com"));
}

}  // namespace
}  // namespace odbc
