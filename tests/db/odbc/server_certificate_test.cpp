// Certificates read for the words of a failure: made by the openssl command, read back.
#include <gtest/gtest.h>

#include "db/odbc/server_certificate.h"
#include "support/process.h"
#include "support/test_certificates.h"

namespace odbc {
namespace {

std::string der_of(const std::filesystem::path& pem, const testsupport::TempDir& dir) {
  testsupport::ProcessOptions o;
  o.args = {"x509", "-in", pem.string(), "-outform", "DER", "-out", (dir / "cert.der").string()};
  EXPECT_EQ(testsupport::run_process("/usr/bin/openssl", o).exit_code, 0);
  return testsupport::read_file(dir / "cert.der");
}

TEST(ServerCertificate, ReadsWhoItIsForWhoIssuedItAndWhenItHolds) {
  testsupport::TempDir dir;
  const auto authority = testsupport::make_private_authority(dir, {"erp.example.com", "10.0.0.5", "localhost"});
  const auto c = read_certificate(der_of(authority.server.certificate, dir));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->subject, "erp.example.com");
  EXPECT_EQ(c->issuer, "Test Authority");
  EXPECT_FALSE(c->self_issued());
  EXPECT_EQ(c->dns_names, (std::vector<std::string>{"erp.example.com", "localhost"}));
  EXPECT_EQ(c->ip_addresses, (std::vector<std::string>{"10.0.0.5"}));
  const auto now = std::chrono::system_clock::now();
  EXPECT_LT(c->not_before, now);
  EXPECT_GT(c->not_after, now + std::chrono::hours(24));
  EXPECT_LT(c->not_after, now + std::chrono::hours(72));
  EXPECT_EQ(certificate_name_list(*c), "erp.example.com, localhost, 10.0.0.5");

  const auto issuer = read_certificate(der_of(authority.authority.certificate, dir));
  ASSERT_TRUE(issuer);
  EXPECT_TRUE(issuer->self_issued());
}

TEST(ServerCertificate, WhatIsNotACertificateReadsAsNothing) {
  testsupport::TempDir dir;
  const std::string der = der_of(testsupport::make_private_authority(dir, {"h"}).server.certificate, dir);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{10}, der.size() / 2, der.size() - 1}) {
    EXPECT_FALSE(read_certificate(der.substr(0, cut))) << cut;
  }
  std::string longer = der;
  longer[1] = '\x84';  // a length of four bytes that runs past the end
  EXPECT_FALSE(read_certificate(longer));
}

TEST(ServerCertificate, NamesAreCheckedAsTlsClientsCheckThem) {
  CertificateSummary c;
  c.subject = "Common";
  c.dns_names = {"erp.example.com", "*.erp.example.net"};
  c.ip_addresses = {"10.0.0.5", "fe80::1"};
  const struct {
    const char* host;
    bool covered;
  } cases[] = {
      {"erp.example.com", true},   {"ERP.Example.COM", true},   {"other.example.com", false},
      {"a.erp.example.net", true}, {"erp.example.net", false},  {"a.b.erp.example.net", false},
      {"10.0.0.5", true},          {"10.0.0.6", false},         {"fe80:0:0::1", true},
      {"Common", false},           {"::1", false},
  };
  for (const auto& k : cases) EXPECT_EQ(certificate_names(c, k.host), k.covered) << k.host;
  // Without alternative names the common name stands in.
  CertificateSummary old;
  old.subject = "erp.example.com";
  EXPECT_TRUE(certificate_names(old, "erp.example.com"));
  EXPECT_FALSE(certificate_names(old, "other.example.com"));
}

}  // namespace
}  // namespace odbc
