// Waits for what another session holds: bounded by CekaniNaZamek when it is set, and a run
// stopped from outside while it waits says what it was doing; either way the import is
// rolled back and the ERP is as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db/session.h"
#include "integration/erp_session.h"
#include "integration/erp_snapshot.h"
#include "support/golden_batches.h"
#include "support/process.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::IniKeys;

class Waits : public ::testing::Test {
 protected:
  Waits() : document_(install_.write("order.xml", testsupport::golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"))) {
    testsupport::open_erp(other_, server_, "another program");
    testsupport::open_erp(inspect_, server_, "tests");
    before_ = testsupport::erp_snapshot(inspect_);
  }

  IniKeys settings(const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    IniKeys ini = testsupport::with_setting(
        testsupport::with_setting(testsupport::default_ini(server_.server_value()), "RadaTPV", "TPV"), "RadaDok", "100");
    ini.push_back({"Log", "quelvo.log"});
    for (const auto& key : more) ini.push_back(key);
    return ini;
  }

  // Another program's transaction holds what the import needs: the lock under which a new
  // delivery place gets its number, taken inside the import's batch.
  void hold_the_lock() {
    auto q = other_.create_query();
    q->set_text("BEGIN TRAN DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabCisOrg.CisloOrg', "
                "@LockMode=N'Exclusive', @LockOwner=N'Transaction' SELECT @r");
    q->open();
  }
  void release_the_lock() {
    auto q = other_.create_query();
    q->set_text("IF @@TRANCOUNT > 0 ROLLBACK TRAN");
    q->execute();
  }

  std::string log_text() const { return testsupport::read_file(install_.dir() / "quelvo.log"); }

  testsupport::ErpsimServer server_{{{"--demo"}, true}};
  testsupport::QuelvoInstall install_;
  std::filesystem::path document_;
  db::Session other_;
  db::Session inspect_;
  std::vector<std::string> before_;
};

TEST_F(Waits, AnImportThatWaitsLongerThanCekaniNaZamekIsRolledBackAndSaysSo) {
  hold_the_lock();
  install_.write_ini(settings({{"CekaniNaZamek", "1"}}));
  const auto r = install_.run({"-action", "new-order", "-file", document_.string()});
  release_the_lock();
  EXPECT_LT(r.elapsed, std::chrono::seconds(30));
  const std::vector<std::string> lines = testsupport::crlf_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("ERROR;12")) << lines[0];
  EXPECT_TRUE(testsupport::erp_snapshot(inspect_) == before_);
}

// Killed while the import batch waits: one line on standard error and one in the run log say
// what it waited for and how long; the server rolls the import back as the connection ends.
TEST_F(Waits, ARunStoppedWhileItWaitsSaysForWhatAndTheErpIsUnchanged) {
  hold_the_lock();
  install_.write_ini(settings());
  const auto out = install_.dir() / "out.txt";
  auto quelvo = install_.start({"-action", "new-order", "-file", document_.string()}, out);
  // Until the batch has arrived and waits.
  for (int i = 0; i < 600 && server_.log_text().find("BEGIN TRAN") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::optional<int> status = quelvo->stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  const std::string err = testsupport::read_file(out.string() + ".err");
  EXPECT_TRUE(std::regex_search(err, std::regex("quelvo: stopped by " + std::string(R"(SIGTERM while waiting for )") +
                                                 R"(the import batch's reply for [1-9]\d* s)")))
      << err;
  EXPECT_TRUE(std::regex_search(log_text(), std::regex(R"( stopped=")" + std::string(R"(SIGTERM while waiting for )") +
                                                        R"(the import batch's reply for [1-9]\d* s")")))
      << log_text();
  EXPECT_EQ(testsupport::read_file(out), "");
  release_the_lock();
  EXPECT_TRUE(testsupport::erp_snapshot(inspect_) == before_);
}

}  // namespace
