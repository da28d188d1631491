// Encryption as SQL Server does it, seen by FreeTDS's tsql through a relay that keeps every
// byte: what each server setting encrypts for each client wish, and the certificate checks
// a client makes. (The TDS 8 handshake is exercised by Node's tedious, tests/clients.)
#include <gtest/gtest.h>

#include "erpsim/support/tds_fixture.h"
#include "support/tcp_relay.h"
#include "support/test_certificates.h"
#include "support/wire_bytes.h"
#include "tds/encryption.h"

namespace erpsimtest {
namespace {

using erpsim::tds::answer_encryption;
using erpsim::tds::EncryptionSetting;
using erpsim::tds::Protection;
using namespace erpsim::tds;

TEST(Encryption, AnswersEachClientAsSqlServerDoes) {
  const struct {
    EncryptionSetting setting;
    std::uint8_t client;
    bool answered;
    std::uint8_t answer;
    bool refused;
    Protection protection;
  } cases[] = {
      {EncryptionSetting::Offered, kEncryptOff, true, kEncryptOff, false, Protection::LoginOnly},
      {EncryptionSetting::Offered, kEncryptOn, true, kEncryptOn, false, Protection::All},
      {EncryptionSetting::Offered, kEncryptReq, true, kEncryptOn, false, Protection::All},
      {EncryptionSetting::Offered, kEncryptNotSup, true, kEncryptNotSup, false, Protection::None},
      {EncryptionSetting::Offered, 0x80 | kEncryptOn, true, kEncryptOn, false, Protection::All},  // client certificate bit
      {EncryptionSetting::Forced, kEncryptOff, true, kEncryptReq, false, Protection::All},
      {EncryptionSetting::Forced, kEncryptOn, true, kEncryptOn, false, Protection::All},
      {EncryptionSetting::Forced, kEncryptNotSup, true, kEncryptReq, true, Protection::All},
      {EncryptionSetting::Off, kEncryptOff, true, kEncryptNotSup, false, Protection::None},
      {EncryptionSetting::Off, kEncryptOn, true, kEncryptNotSup, true, Protection::None},
      {EncryptionSetting::Off, kEncryptNotSup, true, kEncryptNotSup, false, Protection::None},
      {EncryptionSetting::StrictOnly, kEncryptOn, false, kEncryptNotSup, true, Protection::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("setting " + std::to_string(static_cast<int>(c.setting)) + ", client " + std::to_string(c.client));
    const EncryptionAnswer a = answer_encryption(c.setting, c.client);
    EXPECT_EQ(a.answered, c.answered);
    if (c.answered) {
      EXPECT_EQ(a.option, c.answer);
    }
    EXPECT_EQ(a.refused, c.refused);
    if (!c.refused) {
      EXPECT_EQ(a.protection, c.protection);
    }
  }
}

// tsql through a relay, with FreeTDS's [global] settings `conf` ("encryption = require"...).
struct Seen {
  bool served;
  std::string output;
  std::string from_client;  // every byte the client sent
};

Seen run_tsql_through_relay(int port, const std::string& conf, const std::string& host = "127.0.0.1") {
  testsupport::TcpRelay relay(port);
  testsupport::TempDir dir;
  testsupport::write_file(dir / "freetds.conf", "[global]\n" + conf);
  Login login;
  login.password = "Tajne-Heslo-42";
  const std::string sql = "select login";  // the fake engine's answer names the login
  auto r = testsupport::run_process(
      "/usr/bin/tsql", [&] {
        testsupport::ProcessOptions o;
        o.args = {"-H", host, "-p", std::to_string(relay.port()), "-U", login.user, "-P", login.password, "-D",
                  login.database, "-o", "q"};
        o.stdin_data = sql + "\ngo\nexit\n";
        o.unset_env = {"TDSVER", "TDSPORT", "TDSHOST", "TDSDUMP"};
        o.set_env = {{"FREETDSCONF", (dir / "freetds.conf").string()}, {"TDSVER", "7.4"}, {"LC_ALL", "C.UTF-8"}};
        o.timeout = std::chrono::seconds(30);
        return o;
      }());
  EXPECT_FALSE(r.timed_out);
  return {r.out.find("quelvo") != std::string::npos, r.out + r.err,
          testsupport::client_bytes(relay.first_connection())};
}

erpsim::tds::ServerOptions with_setting(EncryptionSetting setting) {
  erpsim::tds::ServerOptions options;
  options.login = "quelvo";
  options.password = "Tajne-Heslo-42";
  options.encryption.setting = setting;
  return options;
}

TEST(Encryption, EachSettingEncryptsWhatSqlServerWould) {
  enum class Sees { Nothing, LoginOnlyHidden, AllHidden };
  const struct {
    EncryptionSetting setting;
    const char* client;  // FreeTDS's encryption: off sends ENCRYPT_NOT_SUP, request OFF, require ON
    bool served;
    Sees wire;
  } cases[] = {
      {EncryptionSetting::Offered, "off", true, Sees::Nothing},
      {EncryptionSetting::Offered, "request", true, Sees::LoginOnlyHidden},
      {EncryptionSetting::Offered, "require", true, Sees::AllHidden},
      {EncryptionSetting::Forced, "off", false, Sees::Nothing},
      {EncryptionSetting::Forced, "request", true, Sees::AllHidden},
      {EncryptionSetting::Forced, "require", true, Sees::AllHidden},
      {EncryptionSetting::Off, "request", true, Sees::Nothing},
      {EncryptionSetting::Off, "require", false, Sees::Nothing},
      {EncryptionSetting::StrictOnly, "request", false, Sees::Nothing},
      {EncryptionSetting::StrictOnly, "require", false, Sees::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("setting " + std::to_string(static_cast<int>(c.setting)) + ", client " + c.client);
    InProcessServer server(with_setting(c.setting));
    const Seen seen = run_tsql_through_relay(server.port(), std::string("\tencryption = ") + c.client + "\n");
    EXPECT_EQ(seen.served, c.served) << seen.output;
    if (!c.served) {
      EXPECT_EQ(server.log_text(), "");
      continue;
    }
    const std::string password = testsupport::password_form_in(seen.from_client, "Tajne-Heslo-42");
    const bool batch_in_clear = seen.from_client.find(testsupport::utf16le("select login")) != std::string::npos;
    EXPECT_EQ(password.empty(), c.wire != Sees::Nothing) << password;
    EXPECT_EQ(batch_in_clear, c.wire != Sees::AllHidden);
  }
}

TEST(Encryption, ClientsCheckTheCertificateShown) {
  testsupport::TempDir dir;
  const testsupport::PrivateAuthority authority = testsupport::make_private_authority(dir, {"127.0.0.1", "localhost"});
  struct Case {
    const char* what;
    std::function<void(erpsim::tds::EncryptionOptions&)> set;
    std::string ca_file;  // empty: the one erpsim writes out
    std::string host;
    bool served;
  };
  const Case cases[] = {
      {"made at start, trusted as its own authority", [](auto&) {}, "", "127.0.0.1", true},
      {"made at start, by its other name", [](auto&) {}, "", "localhost", true},
      {"made at start, not among the system's authorities", [](auto&) {}, "/etc/ssl/certs/ca-certificates.crt",
       "127.0.0.1", false},
      {"made at start for another host",
       [](auto& e) { e.certificate_names = {"erp.example.com"}; }, "", "127.0.0.1", false},
      {"made at start, expired", [](auto& e) { e.certificate_expired = true; }, "", "127.0.0.1", false},
      {"from files, signed by a private authority",
       [&](auto& e) {
         e.certificate_file = authority.server.certificate.string();
         e.key_file = authority.server.key.string();
       },
       authority.authority.certificate.string(), "127.0.0.1", true},
      {"TLS 1.3 alone, which SQL Server speaks only to TDS 8 clients",
       [](auto& e) { e.versions = {TlsVersion::Tls13, TlsVersion::Tls13}; }, "", "127.0.0.1", false},
      {"TLS 1.2 alone", [](auto& e) { e.versions = {TlsVersion::Tls12, TlsVersion::Tls12}; }, "", "127.0.0.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    erpsim::tds::ServerOptions options = with_setting(EncryptionSetting::Offered);
    c.set(options.encryption);
    testsupport::TempDir here;
    InProcessServer server(options);
    std::string ca_file = c.ca_file;
    if (ca_file.empty()) {
      ca_file = (here / "erpsim.pem").string();
      testsupport::write_file(ca_file, server.certificate_pem());
    }
    const Seen seen = run_tsql_through_relay(server.port(), "\tencryption = require\n\tca file = " + ca_file + "\n", c.host);
    EXPECT_EQ(seen.served, c.served) << seen.output;
  }
}

}  // namespace
}  // namespace erpsimtest
