// Each driver family's words for each encryption choice, and what a driver cannot do refused
// before anything is sent, naming the value.
#include <gtest/gtest.h>

#include "db/odbc/connection.h"
#include "db/odbc/odbc_error.h"

namespace odbc {
namespace {

Driver freetds(std::string version) {
  Driver d = describe_driver("FreeTDS", "libtdsodbc.so");
  d.version = std::move(version);
  return d;
}

const Driver kFreetds13 = freetds("01.03.0017");
const Driver kFreetds15 = freetds("01.05.0009");
const Driver kFreetdsUnknown = freetds("");
const Driver kDriver18 = describe_driver("ODBC Driver 18 for SQL Server", "msodbcsql18.dll");
const Driver kDriver17 = describe_driver("ODBC Driver 17 for SQL Server", "libmsodbcsql-17.10.so.5.1");
const Driver kNativeClient = describe_driver("SQL Server Native Client 11.0", "sqlncli11.dll");
const Driver kOther = describe_driver("Other", "/x/libother.so");

EncryptionChoice choice(EncryptionMode mode, std::string ca = "", std::string name = "", bool trust = false) {
  return {mode, std::move(ca), std::move(name), trust};
}

// The connection string after its fixed part (APP=...; and the family's own keywords).
std::string encryption_part(const Driver& driver, const EncryptionChoice& c) {
  ConnectParams p;
  p.user = "sa";
  p.password = "x";
  p.application = "Q";
  p.encryption = c;
  const std::string text = build_connection_string(driver, p, "erp.example.com", 1433).text;
  static const std::string kFixedEnds[] = {"PacketSize=16383;", "ConnectRetryCount=0;", "AutoTranslate=no;", "APP={Q};"};
  for (const std::string& end : kFixedEnds) {
    const auto at = text.find(end);
    if (at != std::string::npos) return text.substr(at + end.size());
  }
  return text;
}

using M = EncryptionMode;

TEST(Encryption, EachFamilyIsToldInItsOwnWords) {
  const struct {
    const Driver* driver;
    EncryptionChoice choice;
    std::string keywords;
  } cases[] = {
      // Optional: FreeTDS asks for the login's encryption (its default, written out); Driver
      // 18 is kept from its own default, which would check every certificate.
      {&kFreetds13, choice(M::Optional), "Encryption=request;"},
      {&kDriver18, choice(M::Optional), "Encrypt=Optional;"},
      {&kDriver17, choice(M::Optional), ""},
      {&kNativeClient, choice(M::Optional), ""},
      {&kOther, choice(M::Optional), ""},
      // Mandatory, the certificate trusted without verification.
      {&kFreetds13, choice(M::Mandatory, "", "", true), "Encryption=require;"},
      {&kDriver18, choice(M::Mandatory, "", "", true), "Encrypt=Mandatory;TrustServerCertificate=yes;"},
      {&kDriver17, choice(M::Mandatory, "", "", true), "Encrypt=yes;TrustServerCertificate=yes;"},
      {&kNativeClient, choice(M::Mandatory, "", "", true), "Encrypt=yes;TrustServerCertificate=yes;"},
      // Mandatory and verified.
      {&kDriver18, choice(M::Mandatory), "Encrypt=Mandatory;TrustServerCertificate=no;"},
      {&kDriver18, choice(M::Mandatory, "", "erp;01}"),
       "Encrypt=Mandatory;TrustServerCertificate=no;HostNameInCertificate={erp;01}}};"},
      {&kDriver17, choice(M::Mandatory), "Encrypt=yes;TrustServerCertificate=no;"},
      {&kDriver18, choice(M::Strict, "", "erp"), "Encrypt=Strict;TrustServerCertificate=no;HostNameInCertificate={erp};"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver->name + ", " + describe_choice(c.choice));
    EXPECT_EQ(encryption_part(*c.driver, c.choice), c.keywords);
  }
}

#ifndef _WIN32
// FreeTDS before 1.5 takes the certificate's check from a freetds.conf section only: the
// connection names the section, which holds the server and the check.
TEST(Encryption, FreetdsChecksTheCertificateFromASectionOfItsOwn) {
  ConnectParams p;
  p.user = "sa";
  p.password = "x";
  p.encryption = choice(M::Mandatory, "/etc/erp/authority.pem");
  const ConnectionString s = build_connection_string(kFreetds13, p, "erp.example.com", 1433);
  EXPECT_EQ(s.text.rfind("DRIVER={FreeTDS};Servername=quelvo;Port=1433;UID={sa};", 0), 0u) << s.text;
  EXPECT_EQ(s.text.find("SERVER="), std::string::npos);
  EXPECT_NE(s.text.find(";Encryption=require;"), std::string::npos) << s.text;
  EXPECT_EQ(s.freetds_section,
            "host = erp.example.com\nport = 1433\nencryption = require\nca file = /etc/erp/authority.pem\n"
            "check certificate hostname = yes\n");
  // Without a CA file, the system's trust store; strict and another name from FreeTDS 1.5.
  p.encryption = choice(M::Strict, "", "erp.example.net");
  EXPECT_EQ(build_connection_string(kFreetds15, p, "10.0.0.5", 1433).freetds_section,
            "host = 10.0.0.5\nport = 1433\nencryption = strict\nca file = system\n"
            "check certificate hostname = yes\ncertificate hostname = erp.example.net\n");
  // Optional and trusted connections need no section.
  for (const auto& c : {choice(M::Optional), choice(M::Mandatory, "", "", true)}) {
    p.encryption = c;
    EXPECT_EQ(build_connection_string(kFreetds13, p, "h", 1).freetds_section, "");
  }
}
#endif

TEST(Encryption, WhatTheDriverCannotDoIsRefusedNamingTheValue) {
  const struct {
    const Driver* driver;
    EncryptionChoice choice;
    ConnectValue refused;
    std::string says;
  } cases[] = {
      {&kFreetds13, choice(M::Strict), ConnectValue::Encryption, "cannot encrypt strictly (TDS 8)"},
      {&kFreetdsUnknown, choice(M::Strict), ConnectValue::Encryption, "does not tell before connecting"},
      {&kFreetds13, choice(M::Mandatory, "", "erp.example.net"), ConnectValue::CertificateName,
       "write the name the certificate is for in Server"},
      {&kDriver17, choice(M::Strict), ConnectValue::Encryption, "Microsoft's ODBC Driver 18 can"},
      {&kNativeClient, choice(M::Strict), ConnectValue::Encryption, "Microsoft's ODBC Driver 18 can"},
      {&kDriver18, choice(M::Mandatory, "/etc/ca.pem"), ConnectValue::CaFile, "system's certificate store"},
      {&kDriver17, choice(M::Mandatory, "", "erp"), ConnectValue::CertificateName, "Driver 18"},
      {&kOther, choice(M::Mandatory), ConnectValue::Encryption, "does not know how to ask for encryption"},
#ifndef _WIN32
      {&kFreetds13, choice(M::Mandatory, "/etc/erp;1/ca.pem"), ConnectValue::CaFile, "from freetds.conf"},
      {&kFreetds13, choice(M::Mandatory, "/etc/erp  ca.pem"), ConnectValue::CaFile, "repeated or outer blanks"},
#else
      {&kFreetdsUnknown, choice(M::Mandatory), ConnectValue::Encryption, "freetds.conf"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver->name + ", " + describe_choice(c.choice) + ", " + c.choice.ca_file);
    ConnectParams p;
    p.server = ServerName("erp.example.com");
    p.encryption = c.choice;
    try {
      check_connect_values(*c.driver, p);
      ADD_FAILURE() << "not refused";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueRefused);
      EXPECT_EQ(e.refused_value(), c.refused);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(Encryption, FreetdsVersionIsReadAsItsDriverTellsIt) {
  EXPECT_TRUE(kFreetds15.is_freetds_from(1, 5));
  EXPECT_FALSE(kFreetds13.is_freetds_from(1, 5));
  EXPECT_TRUE(freetds("02.00.0000").is_freetds_from(1, 5));
  EXPECT_FALSE(kFreetdsUnknown.is_freetds_from(1, 0));
  EXPECT_FALSE(kDriver18.is_freetds_from(1, 0));
}

}  // namespace
}  // namespace odbc
