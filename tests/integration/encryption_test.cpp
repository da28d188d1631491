// Encrypted connections through the real binary and the real driver, seen on the wire: a
// relay keeps every byte quelvo sends, and the password must be in none of the forms a
// login packet could carry it wherever the server offers encryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/erpsim_server.h"
#include "support/quelvo_run.h"
#include "support/tcp_relay.h"
#include "support/test_certificates.h"
#include "support/wire_bytes.h"

namespace {

using testsupport::IniKeys;

constexpr const char* kPassword = "Tajne-Heslo-42";

// erpsim with a password of its own, the certificate it shows written to a file.
struct Server {
  explicit Server(std::vector<std::string> args)
      : erpsim({with_password(std::move(args), certificate_file()), false}) {}
  static std::vector<std::string> with_password(std::vector<std::string> args, const std::string& certificate) {
    args.insert(args.end(), {"--demo", "--password", kPassword});
    if (std::find(args.begin(), args.end(), "--no-encryption") == args.end())
      args.insert(args.end(), {"--write-certificate", certificate});
    return args;
  }
  std::string certificate_file() { return (dir / "erpsim.pem").string(); }
  testsupport::TempDir dir;
  testsupport::ErpsimServer erpsim;
};

struct Seen {
  std::string line;      // the first line written
  std::string sent;      // every byte quelvo sent
  int connections = 0;   // that reached the relay
  std::string err;       // standard error
  std::string log;       // the run's line in the run log
};

Seen export_currencies(int server_port, const IniKeys& encryption_keys) {
  testsupport::TcpRelay relay(server_port);
  testsupport::QuelvoInstall q;
  IniKeys ini = testsupport::with_setting(testsupport::default_ini(relay.server_value()), "Password", kPassword);
  ini.insert(ini.end(), encryption_keys.begin(), encryption_keys.end());
  ini.push_back({"Log", "quelvo.log"});
  q.write_ini(ini);
  const testsupport::ProcessResult r = q.run({"-action", "molvarr-currencies"});
  const std::vector<std::string> lines = testsupport::crlf_lines(r.out);
  return {lines.empty() ? "" : lines[0], testsupport::client_bytes(relay.first_connection()), relay.connections(), r.err,
          testsupport::read_file(q.dir() / "quelvo.log")};
}

TEST(Encryption, EachModeEncryptsWhatItPromisesOnTheWire) {
  enum class Wire { InClear, LoginHidden, AllHidden };
  Server plain({});
  Server forced({"--force-encryption"});
  Server none({"--no-encryption"});
  const std::string ca = plain.certificate_file();
  const struct {
    const char* what;
    Server* server;
    IniKeys keys;
    Wire wire;
  } cases[] = {
      {"optional, the default", &plain, {}, Wire::LoginHidden},
      {"optional, written out", &plain, {{"Sifrovani", "volitelne"}}, Wire::LoginHidden},
      {"mandatory, verified against a CA file", &plain, {{"Sifrovani", "povinne"}, {"CertifikatCA", ca}}, Wire::AllHidden},
      {"mandatory, the name to check written as the server's",
       &plain,
       {{"Sifrovani", "povinne"}, {"CertifikatCA", ca}, {"JmenoVCertifikatu", "127.0.0.1"}},
       Wire::AllHidden},
      {"mandatory, trusted without verification",
       &plain,
       {{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "ano"}},
       Wire::AllHidden},
      {"optional, against a server that forces encryption", &forced, {}, Wire::AllHidden},
      // A server that offers no encryption gets the password as FreeTDS scrambles it.
      {"optional, against a server without encryption", &none, {}, Wire::InClear},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = export_currencies(c.server->erpsim.port(), c.keys);
    EXPECT_EQ(seen.line.rfind("1;CZK;", 0), 0u) << seen.line;
    const std::string password = testsupport::password_form_in(seen.sent, kPassword);
    const bool batch_in_clear = seen.sent.find(testsupport::utf16le("SET NOCOUNT ON")) != std::string::npos;
    EXPECT_EQ(password.empty(), c.wire != Wire::InClear) << "the password went " << password;
    EXPECT_EQ(batch_in_clear, c.wire != Wire::AllHidden);
  }
}

// What a driver cannot do is refused before any byte is sent: FreeTDS 1.3 knows no TDS 8.
TEST(Encryption, StrictWithFreetds13IsRefusedBeforeConnecting) {
  Server server({});
  const Seen seen = export_currencies(server.erpsim.port(), {{"Sifrovani", "striktni"}});
  EXPECT_EQ(seen.line, "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Sifrovani: ovladač ODBC tuto volbu neumí");
  EXPECT_EQ(seen.connections, 0);
}

// Each way an encrypted connection fails gives code 25 and why in the line, and what to
// change on standard error and in the run log.
TEST(Encryption, EachFailureSaysWhatToFix) {
  testsupport::TempDir dir;
  const auto authority = testsupport::make_private_authority(dir, {"127.0.0.1", "localhost"});
  Server plain({});
  Server expired({"--expired-certificate"});
  Server elsewhere({"--certificate-name", "erp.example.com"});
  Server none({"--no-encryption"});
  Server strict_only({"--force-strict-encryption"});
  Server private_authority(testsupport::certificate_args(authority.server));
  const std::string line = "ERROR;25;Šifrované spojení se serverem nelze navázat: ";
  const struct {
    const char* what;
    Server* server;
    IniKeys keys;
    std::string reason;  // the line's
    std::string fix;     // in what standard error and the log say
  } cases[] = {
      {"a self-signed certificate, checked against the system's authorities", &plain, {{"Sifrovani", "povinne"}},
       "certifikát serveru není důvěryhodný",
       "the server's certificate (for localhost, 127.0.0.1, self-signed) was not issued by an authority of the "
       "system's trust store: name the certificate itself in CertifikatCA"},
      {"a private authority's certificate, its authority not named", &private_authority, {{"Sifrovani", "povinne"}},
       "certifikát serveru není důvěryhodný", "issued by Test Authority) was not issued by an authority"},
      {"an expired certificate", &expired, {{"Sifrovani", "povinne"}, {"CertifikatCA", expired.certificate_file()}},
       "certifikát serveru vypršel", "expired on"},
      {"a certificate for another name", &elsewhere,
       {{"Sifrovani", "povinne"}, {"CertifikatCA", elsewhere.certificate_file()}},
       "certifikát serveru je vystaven na jiný název",
       "the server's certificate (for erp.example.com, self-signed) is not for 127.0.0.1: write one of its names in "
       "Server, or the name to check in JmenoVCertifikatu"},
      {"a server without encryption", &none, {{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "ano"}},
       "server šifrování nenabízí", "offers no encryption, which Sifrovani=povinne requires"},
      {"a server of TDS 8 alone, to an optional client", &strict_only, {}, "server přijímá jen striktní šifrování (TDS 8)",
       "Encryption\"): set Sifrovani=striktni, with Microsoft's ODBC Driver 18 or FreeTDS 1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = export_currencies(c.server->erpsim.port(), c.keys);
    EXPECT_EQ(seen.line, line + c.reason);
    EXPECT_EQ(seen.err.rfind("quelvo: ", 0), 0u) << seen.err;
    EXPECT_NE(seen.err.find(c.fix), std::string::npos) << seen.err;
    EXPECT_NE(seen.log.find(" failure=\""), std::string::npos) << seen.log;
    EXPECT_NE(seen.log.find(c.fix.substr(c.fix.find('"') + 1)), std::string::npos) << seen.log;  // after a quote, escaped there
    EXPECT_TRUE(testsupport::password_form_in(seen.sent, kPassword).empty() || c.server == &none);
  }
  // The private authority named, its server is taken.
  const Seen taken = export_currencies(private_authority.erpsim.port(),
                                       {{"Sifrovani", "povinne"}, {"CertifikatCA", authority.authority.certificate.string()}});
  EXPECT_EQ(taken.line.rfind("1;CZK;", 0), 0u) << taken.line << taken.err;
}

// The line of -action check that tells the connection's encryption.
std::string check_encryption_line(const Server& server, const IniKeys& encryption_keys) {
  testsupport::QuelvoInstall q;
  IniKeys ini = testsupport::with_setting(testsupport::default_ini(server.erpsim.server_value()), "Password", kPassword);
  ini.insert(ini.end(), encryption_keys.begin(), encryption_keys.end());
  q.write_ini(ini);
  for (const std::string& line : testsupport::crlf_lines(q.run({"-action", "check"}).out))
    if (line.starts_with("OK;encryption;")) return line;
  return "(no encryption line)";
}

// The run log and the check say what each connection got, asking the server where the driver
// does not tell (an optional encryption).
TEST(Encryption, TheRunLogAndTheCheckSayWhatTheConnectionGot) {
  Server plain({});
  Server forced({"--force-encryption"});
  Server none({"--no-encryption"});
  const struct {
    Server* server;
    IniKeys keys;
    const char* fields;
    const char* check_line;
  } cases[] = {
      {&plain, {}, " encryption=login\n", "OK;encryption;login alone, the statements and rows in clear"},
      {&forced, {}, " encryption=all\n", "OK;encryption;all"},
      {&none, {}, " encryption=none\n", "OK;encryption;none, the password and all the rest in clear"},
      {&plain, {{"Sifrovani", "povinne"}, {"CertifikatCA", plain.certificate_file()}},
       " encryption=all certificate=verified\n", "OK;encryption;all, certificate verified"},
      {&plain, {{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "ano"}}, " encryption=all certificate=unverified\n",
       "OK;encryption;all, certificate unverified"},
  };
  for (const auto& c : cases) {
    const Seen seen = export_currencies(c.server->erpsim.port(), c.keys);
    EXPECT_NE(seen.log.find(c.fields), std::string::npos) << c.fields << seen.log;
    EXPECT_EQ(seen.err, "");
    EXPECT_EQ(check_encryption_line(*c.server, c.keys), c.check_line);
  }
}

}  // namespace
