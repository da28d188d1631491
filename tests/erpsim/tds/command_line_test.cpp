// erpsim's command line: documented options, clear refusals of bad ones.
#include <gtest/gtest.h>

#include "support/process.h"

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
                             "--refuse-logins", "--silent-login", "--drop-at-batch", "--drop-every", "--refuse-option"}) {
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

}  // namespace
}  // namespace erpsimtest
