// check-order end to end: everything new-order does to an order document, in one transaction
// that is always rolled back. It must never leave anything in the ERP (neither the order nor
// the side table an import creates), whatever happens to its connection or its process, and
// its line must say what the import would have said without passing for an import's.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <tuple>

#include "integration/import_fixture.h"
#include "integration/relayed_run.h"

namespace {

using testsupport::golden_batch_file;
using testsupport::edited;
using testsupport::Import;

const std::string kCanImport = "OK;check-order;Objednávku lze importovat; nic nebylo zapsáno";
const std::string kCanImportWithANewPlace =
    "OK;check-order;Objednávku lze importovat i s novým místem dodání; nic nebylo zapsáno";

struct TrialCase {
  const char* name;
  std::string xml;
};

class Trial : public Import, public ::testing::WithParamInterface<TrialCase> {
 protected:
  bool side_table_exists() { return column("SELECT OBJECT_ID(N'dbo.TabKvazbyImp_EXT')") != std::vector<std::string>{"NULL"}; }
};

void PrintTo(const TrialCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Trial, SaysWhatTheImportThenSaysAndLeavesTheErpAsItWas) {
  const TrialCase& c = GetParam();
  const std::vector<std::string> before = snapshot();
  const std::vector<std::string> trial = run_action("check-order", c.xml);
  ASSERT_EQ(trial.size(), 1u);
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(side_table_exists()) << "the trial left the side table it created";
  if (server_.logs_batches()) {
    // Its transaction begins ahead of the side-table statement and is rolled back, never committed.
    const std::vector<std::string> sent = statements_sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "BEGIN TRAN\r\n" + golden_batch_file("side_table.sql"));
    EXPECT_EQ(sent.back(), "IF @@TRANCOUNT > 0 ROLLBACK TRAN\r\n");
    for (const std::string& s : sent) EXPECT_EQ(s.find("COMMIT"), std::string::npos) << s;
  }
  const std::vector<std::string> imported = run(c.xml);
  ASSERT_EQ(imported.size(), 1u);
  if (imported[0].starts_with("OK;")) {
    // OK;<document ID>;<order number>; and the new delivery place's number when there is one.
    const bool new_place = std::count(imported[0].begin(), imported[0].end(), ';') == 4;
    EXPECT_EQ(trial[0], new_place ? kCanImportWithANewPlace : kCanImport) << imported[0];
  } else {
    EXPECT_EQ(trial[0], imported[0]);
  }
}

const std::string kFinalProduct = golden_batch_file("final_product_new.xml");

const TrialCase kTrialCases[] = {
    {"ExistingPlace", golden_batch_file("existing_place_ordinary_lines.xml")},
    {"NewPlace", golden_batch_file("new_place_unmatched_pairing_mark_eur.xml")},
    {"LinesForAHeaderFoundByItsPairingMark", golden_batch_file("matched_pairing_mark.xml")},
    {"FinalProduct", kFinalProduct},
    {"FailingLine", golden_batch_file("new_place_failing_line.xml")},
    {"FailingRecalculation", golden_batch_file("discount_over_100_percent.xml")},
    {"FailingNewOrganisation", golden_batch_file("new_place_postcode_too_long.xml")},
    {"ErrorOutsideATry", edited(kFinalProduct, "<mnozstvi>3</mnozstvi>", "<mnozstvi>100000000000000</mnozstvi>")},
    {"RefusedDocument", edited(kFinalProduct, "<klient>101</klient>", "<klient>101.7</klient>")},
};

INSTANTIATE_TEST_SUITE_P(Documents, Trial, ::testing::ValuesIn(kTrialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, ATrialWhoseProcessIsKilledLeavesNothing) {
  // Another session holds the staging lock, so the trial stops inside its transaction after
  // creating the side table and writing the header and the ordinary line; then its process
  // dies, and the server rolls back the transaction of the connection that closed.
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the batch arrive";
  const std::vector<std::string> before = snapshot();
  column("DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabKvazbyImp', @LockMode=N'Exclusive', "
         "@LockOwner=N'Session' SELECT @r");
  const auto doc = install_.write("a.xml", kFinalProduct);
  auto quelvo = install_.start({"-action", "check-order", "-file", doc.string()}, install_.dir() / "out.txt");
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> sent = statements_sent();
    waiting = !sent.empty() && sent.back().find("Select @Ret, @IDH") != std::string::npos;
  }
  ASSERT_TRUE(waiting) << "the trial's batch never arrived";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  quelvo->stop(SIGKILL);
  column("SET LOCK_TIMEOUT -1 EXEC sp_releaseapplock @Resource=N'TabKvazbyImp', @LockOwner=N'Session' SELECT 1");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(column("SELECT OBJECT_ID(N'dbo.TabKvazbyImp_EXT')"), std::vector<std::string>{"NULL"});
}

// The connection cut at points across every exchange of a trial, and at every byte of the
// rollback's: the ERP is never changed, and the line is never an import's.
class TrialCut : public ::testing::TestWithParam<bool> {
 protected:
  testsupport::RelayedRun try_order(std::optional<testsupport::Cut> cut) {
    return testsupport::run_relayed(install_, {"-action", "check-order", "-file", document_.string()}, cut);
  }

  testsupport::QuelvoInstall install_;
  std::filesystem::path document_ = install_.write("order.xml", kFinalProduct);
};

TEST_P(TrialCut, NeverLeavesAnythingInTheErp) {
  using testsupport::Cut;
  using testsupport::CutKind;
  using testsupport::Direction;
  const std::vector<std::string> demo = testsupport::demo_erp_rows();
  const testsupport::RelayedRun uncut = try_order(std::nullopt);
  ASSERT_EQ(uncut.lines, std::vector<std::string>{kCanImport});
  ASSERT_EQ(uncut.erp, demo);
  const std::vector<testsupport::ExchangeBytes> exchanges = testsupport::exchange_bytes(uncut.exchanges);
  ASSERT_GE(exchanges.size(), 3u);
  const std::size_t batch = exchanges.size() - 2;  // then the rollback
  std::vector<Cut> cuts;
  const bool every_byte_of_the_rollback = GetParam();
  for (std::size_t e = 0; e < exchanges.size(); ++e) {
    const testsupport::ExchangeBytes& x = exchanges[e];
    for (auto [direction, start, end] : {std::tuple{Direction::ClientToServer, x.request_start, x.request_end},
                                         std::tuple{Direction::ServerToClient, x.reply_start, x.reply_end}}) {
      std::vector<std::size_t> at{start + 1, (start + end) / 2, end - 1, end};
      if (every_byte_of_the_rollback != (e == exchanges.size() - 1)) continue;
      if (every_byte_of_the_rollback) {
        at.clear();
        for (std::size_t n = start; n <= end; ++n) at.push_back(n);
      }
      for (std::size_t n : at) {
        // A connection the server has not noticed is gone (silent) only once the transaction's
        // first statement is through: before, quelvo repairs the connection and would wait for
        // the store that the silent one holds.
        const CutKind kind = cuts.size() % 3 == 2 && e >= batch ? CutKind::Silent
                             : cuts.size() % 2                  ? CutKind::Close
                                                                : CutKind::Reset;
        cuts.push_back({direction, n, kind, false});
      }
    }
  }
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(testsupport::describe(cut));
    const testsupport::RelayedRun out = try_order(cut);
    EXPECT_TRUE(out.erp == demo) << "the ERP changed";
    EXPECT_FALSE(out.side_table);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(out.lines[0] == kCanImport || out.lines[0].starts_with("ERROR;")) << out.lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Trial, TrialCut, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EveryByteOfTheRollback" : "AcrossEveryExchange"; });

}  // namespace
