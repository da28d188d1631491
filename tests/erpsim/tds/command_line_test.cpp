// erpsim's command line: documented options, clear refusals of bad ones.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_files.h"

namespace erpsimtest {
namespace {

testsupport::ProcessResult erpsim(std::vector<std::string> args) {
  testsupport::ProcessOptions o;
  o.args = std::move(args);
  o.timeout = std::chrono::seconds(20);
  return testsupport::run_process(ERPSIM_BIN, o);
}

TEST(CommandLine, HelpNamesEveryOption) {
  auto r = erpsim({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* option : {"--port", "--address", "--instance", "--login", "--password", "--database", "--db", "--demo", "--log",
                             "--refuse-logins", "--silent-login", "--drop-at-batch", "--drop-every", "--refuse-option",
                             "--force-encryption", "--force-strict-encryption", "--no-encryption", "--certificate", "--key",
                             "--write-certificate", "--tls-version", "--certificate-name", "--expired-certificate"}) {
    EXPECT_NE(r.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheReason) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--port", "x"}, "erpsim: --port needs a number, got 'x'"},
      {{"--port"}, "erpsim: --port needs a value"},
      {{"--frobnicate"}, "erpsim: unknown option --frobnicate"},
      {{"--drop-at-batch", "0"}, "erpsim: --drop-at-batch counts from 1"},
      {{"--drop-every"}, "erpsim: --drop-every needs --drop-at-batch N"},
      {{"--port", "0", "--address", "localhost"}, "erpsim: not an IPv4 address: localhost"},
      {{"--force-encryption", "--no-encryption"},
       "erpsim: choose one of --force-encryption, --force-strict-encryption, --no-encryption"},
      {{"--certificate", "c.pem"}, "erpsim: --certificate and --key go together"},
      {{"--certificate", "c.pem", "--key", "k.pem", "--expired-certificate"},
       "erpsim: --certificate-name and --expired-certificate are for the certificate made at start, not --certificate"},
      {{"--no-encryption", "--write-certificate", "c.pem"}, "erpsim: --no-encryption shows no certificate"},
      {{"--tls-version", "1.1"}, "erpsim: --tls-version is 1.2 or 1.3, not '1.1'"},
  };
  for (const auto& c : cases) {
    auto r = erpsim(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_EQ(r.err.rfind(c.message + "\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, UnwritableLogFileStopsTheStartWithTheReason) {
  auto r = erpsim({"--port", "0", "--log", "/nonexistent-dir/batches.log"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("erpsim: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CommandLine, CertificateThatCannotBeUsedStopsTheStartWithTheReason) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "not.pem", "not a certificate\n");
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--certificate", (dir / "missing.pem").string(), "--key", (dir / "not.pem").string()},
       "cannot open " + (dir / "missing.pem").string()},
      {{"--certificate", (dir / "not.pem").string(), "--key", (dir / "not.pem").string()},
       "no PEM certificate in " + (dir / "not.pem").string()},
      {{"--certificate-name", "bad name"}, "not a host name for a certificate: 'bad name'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--port", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = erpsim(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("erpsim: " + c.reason, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace erpsimtest
