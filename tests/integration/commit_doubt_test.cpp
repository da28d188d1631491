// new-order when the connection dies at any byte of the import: a relay between quelvo and a
// fresh erpsim cuts it, and the one result line must tell what the ERP then holds. The window
// that all-or-nothing alone cannot make true is the commit's: COMMIT TRAN sent, its reply not
// read. There quelvo looks for the order on a new connection; the relay can refuse that one.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "db/session.h"
#include "integration/erp_snapshot.h"
#include "integration/relayed_run.h"
#include "support/golden_batches.h"

namespace {

using testsupport::Cut;
using testsupport::CutKind;
using testsupport::Direction;
using testsupport::Exchange;

// A new header with its lines, a final product with its stock card, bill of material and
// custom modification.
const std::string kNewOrder = testsupport::golden_batch_file("final_product_new.xml");
// Lines added to the header that the pairing mark finds.
const std::string kLinesForAFoundHeader = testsupport::golden_batch_file("matched_pairing_mark.xml");

// `document` without its lines.
std::string WithoutLines(const std::string& document) {
  const auto start = document.find("<polozky>");
  const auto end = document.find("</polozky>") + std::string("</polozky>").size();
  return document.substr(0, start) + "<polozky/>" + document.substr(end);
}
// A pairing mark that finds no header, and no lines: the header the batch creates is all
// the order leaves.
const std::string kHeaderOfAnUnmatchedMark = WithoutLines(testsupport::golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"));
// A pairing mark that finds a header, and no lines: nothing of the order's own is left.
const std::string kNothingForAFoundHeader = WithoutLines(kLinesForAFoundHeader);

// How line 140 names kNewOrder: for certain by its kelmarId and ID, its number only as the
// one it would have had.
const std::string kNewOrderNamed =
    "kelmarId KLM-1004 (sloupec TabDokladyZbozi.NavaznaObjednavka), doklad ID 4. Číslo 100/00003 by měla, jen "
    "pokud byla uložena, jinak ho může dostat jiná objednávka";

// The line of an order whose commit no new connection could check, up to its names.
const std::string kUnknown =
    "ERROR;140;Výsledek importu není znám: spojení se serverem se přerušilo při potvrzení objednávky a nepodařilo se "
    "ověřit, zda byla uložena. Před opětovným odesláním ji vyhledejte v ERP: ";

using Outcome = testsupport::RelayedRun;
using testsupport::ExchangeBytes;

class CommitDoubt : public ::testing::Test {
 protected:
  CommitDoubt() : document_(install_.write("order.xml", "")) {}

  // Imports `document` through a relay that makes `cut` (relayed_run.h).
  Outcome run_import(const std::string& document, std::optional<Cut> cut) {
    testsupport::write_file(document_, document);
    return testsupport::run_relayed(install_, {"-action", "new-order", "-file", document_.string()}, cut);
  }

  // The ERP before and after an uncut import of `document`, and that import's exchanges.
  struct Reference {
    std::vector<std::string> before, after;
    std::vector<ExchangeBytes> exchanges;
    std::vector<std::string> requests;  // the bytes of each exchange's request
    std::size_t commit = 0;             // the index of the commit's exchange
  };
  Reference uncut_run(const std::string& document) {
    Reference ref;
    const Outcome clean = run_import(document, std::nullopt);
    EXPECT_EQ(clean.lines.size(), 1u);
    EXPECT_EQ(clean.lines.at(0).rfind("OK;", 0), 0u) << clean.lines.at(0);
    ref.after = clean.erp;
    ref.exchanges = testsupport::exchange_bytes(clean.exchanges);
    for (const Exchange& run : clean.exchanges) {
      if (run.direction != Direction::ClientToServer) continue;
      if (testsupport::holds(run.bytes, "COMMIT TRAN")) ref.commit = ref.requests.size();
      ref.requests.push_back(run.bytes);
    }
    EXPECT_GT(ref.commit, 0u);
    // An import that never reaches the server leaves what the demo rows are.
    ref.before = testsupport::demo_erp_rows();
    EXPECT_NE(ref.before, ref.after);
    return ref;
  }

  // One line, and it is true: OK only with the whole order in the ERP, an ordinary error only
  // with the ERP as it was, the unknown outcome only when the check's connection was refused.
  void expect_truth(const std::string& document, const Reference& ref, const Cut& cut) {
    SCOPED_TRACE(testsupport::describe(cut));
    const Outcome out = run_import(document, cut);
    ASSERT_EQ(out.lines.size(), 1u);
    const std::string& line = out.lines[0];
    if (line.rfind("OK;", 0) == 0) {
      EXPECT_TRUE(out.erp == ref.after) << line << ": the order is not all there";
    } else if (line.rfind(kUnknown, 0) == 0) {
      EXPECT_TRUE(cut.refuse_later) << line;
      EXPECT_TRUE(out.erp == ref.before || out.erp == ref.after) << line << ": a part of the order is there";
    } else {
      EXPECT_TRUE(out.erp == ref.before) << line << ": the ERP changed";
    }
  }

  testsupport::QuelvoInstall install_;
  std::filesystem::path document_;
};

TEST_F(CommitDoubt, ANewHeaderAddsNoExchangeALineOfAFoundHeaderOne) {
  // A new header is its own evidence: the commit follows the batch's reply at once.
  const Reference created = uncut_run(kNewOrder);
  EXPECT_EQ(created.commit, created.exchanges.size() - 1);
  EXPECT_TRUE(testsupport::holds(created.requests.at(created.commit - 1), "Select @Ret, @IDH"));
  // A header found by its pairing mark existed before: one of the new lines is read inside
  // the transaction.
  const Reference found = uncut_run(kLinesForAFoundHeader);
  EXPECT_EQ(found.commit, found.exchanges.size() - 1);
  EXPECT_TRUE(testsupport::holds(found.requests.at(found.commit - 1), "SELECT MAX(ID) FROM TabPohybyZbozi"));
  EXPECT_TRUE(testsupport::holds(found.requests.at(found.commit - 2), "Select @Ret, @IDH"));
}

// Every byte of the commit's request or of its reply: cut by a reset, by a close, or by
// either with the check's connection refused; or these three in turn.
enum class Cuts { Reset, Close, CheckRefused, InTurn };

struct SweepCase {
  const char* name;
  const std::string* document;
  Direction direction;
  Cuts cuts;
};

class CommitSweep : public CommitDoubt, public ::testing::WithParamInterface<SweepCase> {};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

TEST_P(CommitSweep, EveryByteOfTheCommitsExchangeGivesATrueLine) {
  const SweepCase& c = GetParam();
  const Reference ref = uncut_run(*c.document);
  const ExchangeBytes commit = ref.exchanges.at(ref.commit);
  const bool request = c.direction == Direction::ClientToServer;
  const std::size_t from = request ? commit.request_start : commit.reply_start;
  const std::size_t to = request ? commit.request_end : commit.reply_end;
  ASSERT_LT(from, to);
  for (std::size_t n = from; n <= to; ++n) {
    const Cut each[] = {{c.direction, n, CutKind::Reset, false},
                        {c.direction, n, CutKind::Close, false},
                        {c.direction, n, n % 2 ? CutKind::Reset : CutKind::Close, true}};
    const std::size_t which = c.cuts == Cuts::InTurn ? n % 3 : static_cast<std::size_t>(c.cuts);
    expect_truth(*c.document, ref, each[which]);
  }
}

const SweepCase kSweeps[] = {
    {"NewOrderRequestByReset", &kNewOrder, Direction::ClientToServer, Cuts::Reset},
    {"NewOrderRequestByClose", &kNewOrder, Direction::ClientToServer, Cuts::Close},
    {"NewOrderRequestCheckRefused", &kNewOrder, Direction::ClientToServer, Cuts::CheckRefused},
    {"NewOrderReplyByReset", &kNewOrder, Direction::ServerToClient, Cuts::Reset},
    {"NewOrderReplyByClose", &kNewOrder, Direction::ServerToClient, Cuts::Close},
    {"NewOrderReplyCheckRefused", &kNewOrder, Direction::ServerToClient, Cuts::CheckRefused},
    {"LinesForAFoundHeaderRequest", &kLinesForAFoundHeader, Direction::ClientToServer, Cuts::InTurn},
    {"LinesForAFoundHeaderReply", &kLinesForAFoundHeader, Direction::ServerToClient, Cuts::InTurn},
};

INSTANTIATE_TEST_SUITE_P(Commit, CommitSweep, ::testing::ValuesIn(kSweeps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommitDoubt, CutsAcrossTheRestOfTheImport) {
  const Reference ref = uncut_run(kNewOrder);
  int i = 0;
  for (std::size_t e = 0; e < ref.commit; ++e) {
    const ExchangeBytes& x = ref.exchanges[e];
    for (auto [direction, start, end] : {std::tuple{Direction::ClientToServer, x.request_start, x.request_end},
                                         std::tuple{Direction::ServerToClient, x.reply_start, x.reply_end}}) {
      for (std::size_t n : {start + 1, (start + end) / 2, end - 1, end}) {
        ++i;
        expect_truth(kNewOrder, ref, {direction, n, i % 2 ? CutKind::Reset : CutKind::Close, i % 3 == 0});
      }
    }
  }
}

struct DoubtCase {
  const char* name;
  const std::string* document;
  Direction direction;
  std::size_t offset;  // into the commit's request or reply
  CutKind kind;
  bool refuse_later;
  std::string line;  // the result line, or how it starts (ending in "...")
  const char* log;   // what the run log tells of the doubt, before the line
  bool order_there;
  bool refuse_once = false;  // the check's first connection is refused
};

TEST_F(CommitDoubt, DoubtIsResolvedOnANewConnectionAndLogged) {
  const DoubtCase cases[] = {
      {"reply lost, order found", &kNewOrder, Direction::ServerToClient, 1, CutKind::Reset, false, "OK;4;100/00003;",
       R"(commit-in-doubt="[^"]+" checked=committed)", true},
      {"reply lost, check refused", &kNewOrder, Direction::ServerToClient, 1, CutKind::Close, true,
       kUnknown + kNewOrderNamed,
       R"(commit-in-doubt="Unexpected EOF from the server" checked=unknown check-failed="[^"]+")", true},
      {"commit lost on its way, order not there", &kNewOrder, Direction::ClientToServer, 1, CutKind::Reset, false,
       "ERROR;999; ...", R"(commit-in-doubt="[^"]+" checked=not-committed)", false},
      // The server has not noticed that the connection is gone: its transaction still holds
      // the store, and the check waits for it only so long.
      {"server still in the transaction", &kNewOrder, Direction::ClientToServer, 1, CutKind::Silent, false,
       kUnknown + kNewOrderNamed,
       R"(checked=unknown check-failed="Lock request time out period exceeded\.")", false},
      {"lines for a found header, reply lost, line found", &kLinesForAFoundHeader, Direction::ServerToClient, 1,
       CutKind::Reset, false, "OK;1;100/00001;", R"(checked=committed)", true},
      {"lines for a found header, reply lost, check refused", &kLinesForAFoundHeader, Direction::ServerToClient, 1,
       CutKind::Reset, true, kUnknown +
           "párovací znak EXP-2024-0117 (sloupec TabDokladyZbozi.ParovaciZnak), kelmarId KLM-1003 (sloupec "
           "TabDokladyZbozi.NavaznaObjednavka), doklad ID 1. Číslo 100/00001 by měla, jen pokud byla uložena, jinak "
           "ho může dostat jiná objednávka",
       R"(checked=unknown check-failed="[^"]+")", true},
      // The check tries again when its own connection fails.
      {"reply lost, the check's first connection refused", &kNewOrder, Direction::ServerToClient, 1, CutKind::Reset,
       false, "OK;4;100/00003;", R"(checked=committed)", true, true},
      {"a mark that found nothing, no lines, reply lost, header found", &kHeaderOfAnUnmatchedMark,
       Direction::ServerToClient, 1, CutKind::Reset, false, "OK;...", R"(checked=committed)", true},
      {"a mark that found nothing, no lines, commit lost on its way", &kHeaderOfAnUnmatchedMark,
       Direction::ClientToServer, 1, CutKind::Reset, false, "ERROR;999; ...", R"(checked=not-committed)", false},
      {"a mark that found a header, no lines, reply lost", &kNothingForAFoundHeader, Direction::ServerToClient, 1,
       CutKind::Reset, false, kUnknown + "...", R"(check-failed="the import wrote no row to look for")", true},
      // A network gone silent, the connection up: the commit's reply is waited for only so
      // long, then the order is looked for.
      {"reply silent, order found", &kNewOrder, Direction::ServerToClient, 1, CutKind::Stall, false, "OK;4;100/00003;",
       R"(commit-in-doubt="[^"]+" checked=committed)", true},
      {"commit silent on its way, the server still in the transaction", &kNewOrder, Direction::ClientToServer, 1,
       CutKind::Stall, false, kUnknown + "...", R"(checked=unknown check-failed="Lock request time out period exceeded\.")",
       false},
  };
  for (const DoubtCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Reference ref = uncut_run(*c.document);
    const ExchangeBytes commit = ref.exchanges.at(ref.commit);
    const std::size_t start = c.direction == Direction::ClientToServer ? commit.request_start : commit.reply_start;
    const Outcome out = run_import(*c.document, Cut{c.direction, start + c.offset, c.kind, c.refuse_later, c.refuse_once});
    ASSERT_EQ(out.lines.size(), 1u);
    const std::string& line = out.lines[0];
    if (c.line.ends_with("..."))
      EXPECT_EQ(line.substr(0, c.line.size() - 3), c.line.substr(0, c.line.size() - 3));
    else
      EXPECT_EQ(line, c.line);
    // The order is there once, or not at all.
    EXPECT_TRUE(out.erp == (c.order_there ? ref.after : ref.before));
    EXPECT_TRUE(std::regex_search(out.log, std::regex(" " + std::string(c.log) + " ")))
        << out.log;
    EXPECT_NE(out.log.find(line), std::string::npos) << out.log;
  }
}

}  // namespace
