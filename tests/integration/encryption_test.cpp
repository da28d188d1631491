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
};

Seen export_currencies(int server_port, const IniKeys& encryption_keys) {
  testsupport::TcpRelay relay(server_port);
  testsupport::QuelvoInstall q;
  IniKeys ini = testsupport::with_setting(testsupport::default_ini(relay.server_value()), "Password", kPassword);
  ini.insert(ini.end(), encryption_keys.begin(), encryption_keys.end());
  q.write_ini(ini);
  const testsupport::ProcessResult r = q.run({"-action", "molvarr-currencies"});
  const std::vector<std::string> lines = testsupport::crlf_lines(r.out);
  return {lines.empty() ? "" : lines[0], testsupport::client_bytes(relay.first_connection()), relay.connections()};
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

}  // namespace
