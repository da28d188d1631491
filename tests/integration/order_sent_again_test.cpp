// OpakovaneOdeslani=ano end to end: an order sent again (its kelmarId on an order header
// already, no pairing mark) creates nothing and gives the first import's line, also when two
// sends of it run at the same moment, and after an outcome the first send could not know.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "integration/erp_session.h"
#include "integration/import_fixture.h"
#include "integration/relayed_run.h"
#include "platform/xml_document.h"
#include "support/test_certificates.h"
#include "work/import_batch.h"
#include "work/order_document.h"

namespace {

using testsupport::golden_batch_file;
using testsupport::edited;
using testsupport::Import;

const testsupport::IniKeys kOnce = {{"OpakovaneOdeslani", "ano"}};

// A new delivery place and a new header: the same order as the golden document, without the
// pairing mark that would choose the specified lookup.
const std::string kNewPlace = edited(golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"),
                                     "<puvodniExpedicniPrikaz>EXP-2026-0500</puvodniExpedicniPrikaz>", "");

class SentAgain : public Import {
 protected:
  SentAgain() {
    testsupport::IniKeys keys = settings();
    keys.insert(keys.end(), kOnce.begin(), kOnce.end());
    install_.write_ini(keys);
  }

  // The order headers that carry `kelmar_id`.
  std::string headers_of(const std::string& kelmar_id) {
    return column("SELECT COUNT(*) FROM TabDokladyZbozi WHERE NavaznaObjednavka = N'" + kelmar_id + "'").at(0);
  }
};

struct SendCase {
  const char* name;
  std::string xml;
  std::string line;  // of the first send, and of the second
  bool lines_added_again;  // the second send writes (an order with a pairing mark, as specified)
};

class SentAgainTwice : public SentAgain, public ::testing::WithParamInterface<SendCase> {};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

TEST_P(SentAgainTwice, GivesTheFirstLineAgain) {
  const SendCase& c = GetParam();
  ASSERT_EQ(run(c.xml), std::vector<std::string>{c.line});
  const std::vector<std::string> after_first = counts();
  EXPECT_EQ(run(c.xml), std::vector<std::string>{c.line});
  if (c.lines_added_again)
    EXPECT_NE(counts(), after_first);
  else
    EXPECT_EQ(counts(), after_first);
}

const SendCase kSends[] = {
    {"ExistingPlace", golden_batch_file("existing_place_ordinary_lines.xml"), "OK;4;100/00003;", false},
    // The first line named the delivery place it created: the header's delivery place.
    {"NewPlace", kNewPlace, "OK;4;100/00003;202;", false},
    // An order whose first send failed left nothing to find.
    {"FailedFirst", golden_batch_file("new_place_failing_line.xml"),
     "ERROR;122;Chyba při insertování položky objednávky, Chyba SQL číslo: Stav skladu ID 7 je blokován: Inventura  "
     "sklad 001 uzavřen",
     false},
    // An order with a pairing mark keeps its behaviour: its lines go to the header its mark finds.
    {"PairingMark", golden_batch_file("matched_pairing_mark.xml"), "OK;1;100/00001;", true},
};

INSTANTIATE_TEST_SUITE_P(Orders, SentAgainTwice, ::testing::ValuesIn(kSends),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SentAgain, IsLookedForAheadOfTheUnchangedBatchWithoutAnotherExchange) {
  if (!server_.logs_batches()) GTEST_SKIP() << "checks what erpsim received";
  const std::string xml = golden_batch_file("existing_place_ordinary_lines.xml");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  const std::vector<std::string> sent = statements_sent();
  const std::string side_table = golden_batch_file("side_table.sql");
  const std::string batch = golden_batch_file("existing_place_ordinary_lines.sql");
  ASSERT_EQ(sent.size(), 6u);
  // The first send: the side table, the look for an earlier import and the batch in one
  // request, the commit of both transactions.
  EXPECT_EQ(sent[0], side_table);
  EXPECT_TRUE(sent[1].starts_with("BEGIN TRAN \r\n") && sent[1].ends_with("\r\n" + batch)) << sent[1];
  EXPECT_EQ(sent[2], "COMMIT TRAN\r\nCOMMIT TRAN\r\n");
  // The second: the same request, which ends at the earlier import; nothing to commit.
  EXPECT_EQ(sent[3], side_table);
  EXPECT_EQ(sent[4], sent[1]);
  EXPECT_EQ(sent[5], "IF @@TRANCOUNT > 0 ROLLBACK TRAN\r\n");
}

TEST_F(SentAgain, SimultaneousSendsCreateOneOrder) {
  constexpr int kSends = 6;
  for (const std::string& xml : {golden_batch_file("existing_place_ordinary_lines.xml"), kNewPlace}) {
    const std::vector<std::string> before = counts();
    const auto doc = install_.write("same-" + std::to_string(++runs_) + ".xml", xml);
    std::vector<std::future<std::string>> outputs;
    for (int i = 0; i < kSends; ++i)
      outputs.push_back(std::async(std::launch::async, [this, doc] {
        return install_.run({"-action", "new-order", "-file", doc.string()}).out;
      }));
    std::vector<std::string> lines;
    for (auto& out : outputs) lines.push_back(out.get());
    ASSERT_EQ(lines.front().substr(0, 3), "OK;") << lines.front();
    for (const std::string& line : lines) EXPECT_EQ(line, lines.front());
    // One header, and for the new place one organisation, more than before.
    const std::vector<std::string> after = counts();
    EXPECT_EQ(std::stoi(after[0]), std::stoi(before[0]) + 1);
    EXPECT_EQ(std::stoi(after[2]) - std::stoi(before[2]), xml == kNewPlace ? 1 : 0);
  }
}

// Another send of the order has looked for an earlier import and found none, and has not yet
// written its header: a send now must wait for it, or both would create the order. The
// other send is the test's, statement by statement, with the program's own texts.
TEST_F(SentAgain, ASendWaitsForTheOneThatLookedFirst) {
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the send arrive";
  const std::string xml = golden_batch_file("existing_place_ordinary_lines.xml");
  const auto doc = install_.write("order.xml", xml);
  const work::OrderDocument order = work::read_order_document(platform::XmlDocument::load(doc));
  work::ImportSettings import{"001", "100", "TPV", "ks", true};
  db::Session first;
  server_.open(first, "first send");
  auto statement = first.create_query();
  const auto run_statement = [&](const std::string& text) {
    statement->close();
    statement->set_text(text);
    statement->execute(work::is_import_status_result);
  };
  work::BatchText look;
  work::write_earlier_import_check(look, order);
  run_statement(look.take());
  ASSERT_FALSE(statement->active()) << "an earlier import was found";

  std::future<std::string> second = std::async(std::launch::async, [&] {
    return install_.run({"-action", "new-order", "-file", doc.string()}).out;
  });
  bool arrived = false;
  for (int i = 0; i < 200 && !arrived; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (const std::string& s : statements_sent()) arrived |= s.find("@ResendLock") != std::string::npos;
  }
  ASSERT_TRUE(arrived);
  // Give the second send the time to write the order, which it must not do while the first
  // holds the order's lock.
  second.wait_for(std::chrono::seconds(1));

  work::BatchText batch;
  work::write_import_batch(batch, order, import);
  run_statement(batch.take());
  const work::ImportOutcome created = work::read_import_status(*statement);
  ASSERT_EQ(created.kind, work::ImportOutcome::Kind::Created);
  run_statement("COMMIT TRAN COMMIT TRAN");

  EXPECT_EQ(second.get(), "OK;" + std::to_string(created.header_id) + ";" + created.order_number + ";\r\n");
  EXPECT_EQ(headers_of(order.order_system_id), "1");
}

TEST_F(SentAgain, ASettingOtherThanAnoOrNeIsRefused) {
  testsupport::IniKeys keys = settings();
  keys.push_back({"OpakovaneOdeslani", "1"});
  install_.write_ini(keys);
  EXPECT_EQ(run(golden_batch_file("existing_place_ordinary_lines.xml")),
            std::vector<std::string>{
                "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče OpakovaneOdeslani: musí být ano nebo ne"});
}

// After ERROR;140 an integrator sends the order again: with the setting, the order is created
// once, whether the first commit took effect or not.
TEST(SentAgainAfterAnUnknownOutcome, CreatesTheOrderOnce) {
  using testsupport::Cut;
  using testsupport::CutKind;
  using testsupport::Direction;
  testsupport::QuelvoInstall install;
  const auto doc = install.write("order.xml", golden_batch_file("final_product_new.xml"));
  const std::vector<std::string> args{"-action", "new-order", "-file", doc.string()};
  // Where the commit lies in an uncut send.
  const testsupport::RelayedRun uncut = testsupport::run_relayed(install, args, std::nullopt, kOnce);
  ASSERT_EQ(uncut.lines, std::vector<std::string>{"OK;4;100/00003;"});
  std::size_t commit = 0;
  const std::vector<testsupport::ExchangeBytes> exchanges = testsupport::exchange_bytes(uncut.exchanges);
  for (std::size_t e = 0, request = 0; e < uncut.exchanges.size(); ++e) {
    if (uncut.exchanges[e].direction != Direction::ClientToServer) continue;
    if (testsupport::holds(uncut.exchanges[e].bytes, "COMMIT TRAN")) commit = request;
    ++request;
  }
  ASSERT_GT(commit, 0u);
  struct Case {
    const char* name;
    Cut cut;
    std::string second;  // the line of the send after the unknown outcome
  } cases[] = {
      // The commit took effect, its reply was lost: the first import's identifiers.
      {"committed", {Direction::ServerToClient, exchanges[commit].reply_start + 1, CutKind::Reset, true},
       "OK;4;100/00003;"},
      // It never reached the server: the order is created now (the rolled-back ID stays used).
      {"not committed", {Direction::ClientToServer, exchanges[commit].request_start + 1, CutKind::Reset, true},
       "OK;5;100/00003;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> erpsim_args = testsupport::certificate_args(testsupport::same_size_certificate());
    erpsim_args.push_back("--demo");
    const testsupport::ErpsimServer erpsim({erpsim_args, false});
    {
      testsupport::TcpRelay relay(erpsim.port(), c.cut);
      testsupport::IniKeys keys = testsupport::relayed_settings(relay.server_value());
      keys.insert(keys.end(), kOnce.begin(), kOnce.end());
      install.write_ini(keys);
      const std::vector<std::string> first = testsupport::crlf_lines(install.run(args).out);
      ASSERT_EQ(first.size(), 1u);
      EXPECT_TRUE(first[0].starts_with("ERROR;140;")) << first[0];
    }
    testsupport::IniKeys keys = testsupport::relayed_settings(erpsim.server_value());
    keys.insert(keys.end(), kOnce.begin(), kOnce.end());
    install.write_ini(keys);
    EXPECT_EQ(testsupport::crlf_lines(install.run(args).out), std::vector<std::string>{c.second});
    db::Session inspect;
    testsupport::open_erp(inspect, erpsim, "tests");
    EXPECT_EQ(testsupport::select_int(inspect, "SELECT COUNT(*) FROM TabDokladyZbozi WHERE NavaznaObjednavka = N'KLM-1004'"),
              1);
  }
}

}  // namespace
