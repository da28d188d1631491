// An import writes the whole order or nothing: every way a batch can fail leaves every ERP
// table as it was, also under concurrent imports and a lost connection.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "integration/import_fixture.h"

namespace {

using testsupport::golden_batch_file;
using testsupport::edited;
using testsupport::Import;

struct FailureCase {
  const char* name;
  std::string xml;
  const char* line_start;  // the result line starts so
  std::string err = {};    // standard error
};

class ImportFailure : public Import, public ::testing::WithParamInterface<FailureCase> {};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ImportFailure, LeavesEveryErpTableAsItWas) {
  const FailureCase& c = GetParam();
  expected_err_ = c.err;
  const std::vector<std::string> before = snapshot();
  const std::vector<std::string> lines = run(c.xml);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, std::string(c.line_start).size()), c.line_start) << lines[0];
  EXPECT_EQ(snapshot(), before);
}

const std::string kFinalProduct = golden_batch_file("final_product_new.xml");

const FailureCase kFailureCases[] = {
    {"HeaderOfABlockedCustomer", golden_batch_file("new_place_blocked_customer.xml"), "ERROR;121;"},
    {"UnknownCurrency", edited(golden_batch_file("existing_place_ordinary_lines.xml"), "<mena>1</mena>", "<mena>99</mena>"),
     "ERROR;121;Chyba při insertování hlavičky objednávky, Měna s ID 99 neexistuje."},
    {"LineOnANewPlace", golden_batch_file("new_place_failing_line.xml"), "ERROR;122;"},
    {"LineOnAnExistingPlace",
     edited(golden_batch_file("existing_place_ordinary_lines.xml"), "<karta>4</karta>", "<karta>7</karta>"), "ERROR;122;"},
    {"Recalculation", golden_batch_file("discount_over_100_percent.xml"), "ERROR;123;"},
    {"HeaderCompletion", golden_batch_file("new_place_order_id_too_long.xml"), "ERROR;124;"},
    {"NewOrganisation", golden_batch_file("new_place_postcode_too_long.xml"), "ERROR;125;", testsupport::kPlaceNotSavedErr},
    {"BillOfMaterial", golden_batch_file("final_product_part_quantity_zero.xml"), "ERROR;125;", testsupport::kBillOfMaterialsErr},
    {"LineDiscount", golden_batch_file("discount_too_large_for_line.xml"), "ERROR;126;"},
    // A part's quantity beyond numeric(19,6): the error arises outside every TRY, after the
    // header and the ordinary line are written, and ends the batch.
    {"ErrorOutsideATry", edited(kFinalProduct, "<mnozstvi>3</mnozstvi>", "<mnozstvi>100000000000000</mnozstvi>"),
     "ERROR;999;"},
    {"RefusedDocument", edited(kFinalProduct, "<klient>101</klient>", "<klient>101.7</klient>"),
     "ERROR;130; V XML dávce není celé číslo v údaji: \"klient\""},
};

INSTANTIATE_TEST_SUITE_P(AllOrNothing, ImportFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, FailureNeverTouchesTheOrderFoundByItsPairingMark) {
  // Pairing mark of order 1, a new delivery place, a line on the blocked stock record: the
  // failure used to delete order 1 (3,121.65 CZK) with its lines.
  std::string xml = edited(golden_batch_file("new_place_failing_line.xml"), "</doruceni>",
                         "</doruceni><puvodniExpedicniPrikaz>EXP-2024-0117</puvodniExpedicniPrikaz>");
  const std::vector<std::string> before = snapshot();
  ASSERT_EQ(column("SELECT ParovaciZnak FROM TabDokladyZbozi WHERE ID = 1"), std::vector<std::string>{"EXP-2024-0117"});
  const std::vector<std::string> lines = run(xml);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "ERROR;122;") << lines[0];
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Import, EightSimultaneousFinalProductsEachGetTheirOwnBillOfMaterial) {
  // Eight orders of the same product, each with its own quantity of the part on stock
  // record 2 (goods card 2): 11 to 18 for 2 pieces.
  constexpr int kOrders = 8;
  std::vector<std::future<std::string>> lines;
  for (int i = 0; i < kOrders; ++i) {
    const auto doc = install_.write("p" + std::to_string(i) + ".xml",
                                    edited(kFinalProduct, "<karta>2</karta>\n      <mnozstvi>3</mnozstvi>",
                                         "<karta>2</karta>\n      <mnozstvi>" + std::to_string(11 + i) + "</mnozstvi>"));
    lines.push_back(std::async(std::launch::async, [this, doc] {
      return install_.run({"-action", "new-order", "-file", doc.string()}).out;
    }));
  }
  for (int i = 0; i < kOrders; ++i) {
    const std::string line = lines[static_cast<std::size_t>(i)].get();
    SCOPED_TRACE(line);
    ASSERT_EQ(line.substr(0, 3), "OK;");
    const std::string id = line.substr(3, line.find(';', 3) - 3);
    // The final line's modification holds exactly this order's parts.
    const std::vector<std::string> modification =
        column("SELECT IDZakazModif FROM TabPohybyZbozi WHERE IDDoklad = " + id + " AND IDZakazModif IS NOT NULL");
    ASSERT_EQ(modification.size(), 1u);
    const std::string quantity = std::to_string(11 + i);
    EXPECT_EQ(column("SELECT CONVERT(nvarchar, nizsi) + N'/' + CONVERT(nvarchar, mnozstvi * 2) FROM TabKvazby "
                     "WHERE IDZakazModif = " + modification[0] + " ORDER BY nizsi"),
              (std::vector<std::string>{"2/" + quantity + ".000000", "3/2.000000", "4/1.000000"}));
  }
  EXPECT_EQ(column("SELECT COUNT(*) FROM TabZakazModif"), std::vector<std::string>{std::to_string(1 + kOrders)});
  EXPECT_EQ(column("SELECT COUNT(*) FROM TabKvazbyImp"), std::vector<std::string>{"0"});
}

TEST_F(Import, ConnectionLostInsideTheTransactionLeavesNothing) {
  // Another session holds the staging lock, so the import stops inside its transaction after
  // writing its header and ordinary line; then its process dies.
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the batch arrive";
  const std::vector<std::string> before = snapshot();
  column("DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabKvazbyImp', @LockMode=N'Exclusive', "
         "@LockOwner=N'Session' SELECT @r");
  const auto doc = install_.write("a.xml", kFinalProduct);
  auto quelvo = install_.start({"-action", "new-order", "-file", doc.string()}, install_.dir() / "out.txt");
  // The import's transaction holds the store once a read of another session times out.
  bool held = false;
  for (int i = 0; i < 600 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto probe = inspect_.create_query();
    probe->set_text("SET LOCK_TIMEOUT 0 SELECT COUNT(*) FROM TabDokladyZbozi");
    try {
      probe->open();
    } catch (const std::exception&) {
      held = true;
    }
  }
  ASSERT_TRUE(held) << "the import never opened its transaction";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  quelvo->stop(SIGKILL);
  column("SET LOCK_TIMEOUT -1 EXEC sp_releaseapplock @Resource=N'TabKvazbyImp', @LockOwner=N'Session' SELECT 1");
  EXPECT_EQ(snapshot(), before);
}


}  // namespace
