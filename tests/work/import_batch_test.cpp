#include "platform/text_file.h"
#include "work/import_batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "support/golden_batches.h"
#include "support/process.h"

namespace {

using work::BatchText;
using work::ImportSettings;
using work::OrderDocument;
using work::OrderItem;

const ImportSettings kSettings{"001", "OZ1", "TPV", "ks"};

// A golden batch file: compared, or with QUELVO_REWRITE_BATCH_FIXTURES set (see
// scripts/rewrite-batch-fixtures.sh) written anew from its document, to be reviewed as a diff.
void expect_golden(const std::filesystem::path& sql, const std::string& actual) {
  if (std::getenv("QUELVO_REWRITE_BATCH_FIXTURES") != nullptr) {
    if (!std::filesystem::exists(sql) || testsupport::read_file(sql) != actual) testsupport::write_file(sql, actual);
    return;
  }
  EXPECT_EQ(actual, testsupport::read_file(sql)) << sql;
}

OrderDocument read_document(const std::filesystem::path& file) {
  return work::read_order_document(platform::XmlDocument::load(file));
}

// What `write` writes into a batch of its own.
template <class Write>
std::string written(Write write) {
  BatchText text;
  write(text);
  return text.take();
}

// The batch of `order`, which is measured before it is written into a buffer of that size:
// both passes must agree.
std::string batch_of(const OrderDocument& order, const ImportSettings& settings) {
  BatchText measured = BatchText::measuring();
  work::write_import_batch(measured, order, settings);
  measured.finish();
  const std::string batch = work::import_batch(order, settings);
  EXPECT_EQ(measured.size(), batch.size());
  return batch;
}

TEST(ImportBatch, ModelAndGtinSectionHasNoStraySeparator) {
  struct Case {
    std::optional<std::string> model, gtin;
    std::string update, insert, values;
  };
  const std::string m = "_ModelNo=Case When ((_ModelNo is null)OR(_ModelNo=N'')) Then N'M' Else _ModelNo End ";
  const std::string g = "_GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then N'G' Else _GTIN End ";
  const Case cases[] = {
      {"M", "G", m + ",  " + g + " ", "_ModelNo,  _GTIN ", "N'M',  N'G'"},
      {"M", std::nullopt, m + "  ", "_ModelNo  ", "N'M' "},
      {std::nullopt, "G", " " + g + " ", " _GTIN ", " N'G'"},
  };
  for (const Case& c : cases) {
    OrderDocument o;
    o.model = c.model;
    o.gtin = c.gtin;
    EXPECT_EQ(written([&](BatchText& b) { work::write_extension_record(b, o); }),
              "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r\n"
              "  Update TabDokladyZbozi_EXT Set " + c.update + "\r\n"
              "    where ID=@IDH \r\n"
              "else \r\n"
              "  INSERT INTO TabDokladyZbozi_EXT(ID, " + c.insert + ") \r\n"
              "         VALUES(@IDH, " + c.values + ") \r\n");
  }
  EXPECT_EQ(written([](BatchText& b) { work::write_extension_record(b, OrderDocument{}); }), "");
}

OrderItem part(const char* stock_record_id, const char* quantity, const char* price, double discount) {
  OrderItem i;
  i.stock_record_id = stock_record_id;
  i.quantity = quantity;
  i.price = price;
  i.price_value = std::stod(price);
  i.discount = discount;
  i.part = true;
  return i;
}

OrderDocument with_parts(std::vector<OrderItem> items) {
  OrderDocument o;
  o.final_product = work::FinalProduct{"M", "G", "S", "cs", "en"};
  o.items = std::move(items);
  return o;
}

TEST(ImportBatch, FinalLineSumsPartPricesAndTakesTheFirstDiscountBelowWhole) {
  struct Case {
    std::vector<OrderItem> parts;
    std::string price, discount;
  };
  const Case cases[] = {
      {{part("1", "1", "10", 1), part("2", "1", "20", 0.1), part("3", "1", "30", 0.2)}, "60", "10"},
      {{part("1", "5", "10", 1), part("2", "1", "0.1", 1)}, "10.1", "0"},
      {{part("1", "1", "1.5", 0)}, "1.5", "0"},
  };
  for (const Case& c : cases) {
    const std::string final_line = written(
        [&](BatchText& b) { work::write_final_product(b, with_parts(c.parts), kSettings, c.parts.back().price); });
    EXPECT_NE(final_line.find("JCbezDaniKC=" + c.price + ", IDZakazModif=@IDZakazModif, SlevaZboKmen=" +
                              c.discount + "  WHERE ID=@IDP \r\n"),
              std::string::npos)
        << final_line;
    EXPECT_NE(final_line.find("JCbezDaniVal=" + c.price + ", \r\n"), std::string::npos);
    // The CZK price placeholder carries the last item's own price.
    EXPECT_NE(final_line.find("  SET @JCbezDaniKCP=" + c.parts.back().price + " \r\n"), std::string::npos);
  }
}

TEST(ImportBatch, PartQuantityDividesAsDecimalNotInteger) {
  OrderDocument o = with_parts({part("12", "3", "10", 1)});
  o.product_pieces = 2;
  const std::string s = written(
      [&](BatchText& b) { work::write_part(b, o.items[0], *o.final_product, o.header_quantity(), kSettings); });
  EXPECT_NE(s.find("\t\t\tN'TPV' /*Konstanta z INI*/, CONVERT(numeric(19,6),3)/2 /*mnozstvi z "
                   "položky XML*/, KZN.ID \r\n"),
            std::string::npos)
      << s;
}

TEST(ImportBatch, NewDeliveryPlaceNumberIsTakenUnderALockHeldUntilTheTransactionEnds) {
  OrderDocument o;
  o.customer = "1";
  o.new_place = {"N", "U", "P", "M", "3"};
  const std::vector<std::string> lines =
      platform::split_lines(written([&](BatchText& b) { work::write_delivery_place(b, o); }));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0],
            "EXEC @Ret=sp_getapplock @Resource=N'TabCisOrg.CisloOrg', @LockMode=N'Exclusive', "
            "@LockOwner=N'Transaction' ");
  EXPECT_EQ(lines[1], "IF @Ret<0 begin SET @Ret=5 GOTO CHYBA end ");
  EXPECT_EQ(lines[2], "SET @Ret=0 ");
  EXPECT_EQ(lines[3], "Select @CisOrg=(MAX(CisloOrg)+1) from TabCisOrg ");
  // No release: the transaction's end gives it back, after the new organisation is committed.
  for (const std::string& l : lines) EXPECT_EQ(l.find("sp_releaseapplock"), std::string::npos) << l;
}

// Every golden batch is what the program sends for its document, as the server receives it
// (lines ended by CR LF): the ERP side runs the same texts in its own tests. The settings fit
// erpsim's demo data; the two documents no other test reads have a document series of their
// own.
TEST(ImportBatch, EveryGoldenBatchIsWhatItsDocumentGives) {
  const ImportSettings demo_data{"001", "100", "TPV", "ks"};
  const std::set<std::string> series_oz1 = {"windows_1250_empty_elements.xml", "new_place_pairing_final_product.xml"};
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::golden_batches())) {
    if (entry.path().extension() != ".xml") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::filesystem::path sql = entry.path();
    sql.replace_extension(".sql");
    expect_golden(sql, batch_of(read_document(entry.path()), series_oz1.contains(name) ? kSettings : demo_data));
    ++compared;
  }
  EXPECT_GT(compared, 0);
  expect_golden(testsupport::golden_batches() / "side_table.sql", written([](BatchText& b) { b << work::side_table_statement(); }));
}

TEST(BatchText, SectionsStartAfterAnEmptyLineAndEveryLineBreakIsCrLf) {
  const auto write = [](BatchText& b) {
    b.start_section();
    b << "\rA\rB ";
    b.start_section();
    b << "C \rD\r";
    // A CR at the end of one piece and an LF at the start of the next are one line break.
    b << "\nE\nF\r\n";
    b.start_section();
    b.format("%s", "G\rH");
  };
  const std::string expected = "\r\nA\r\nB \r\n\r\nC \r\nD\r\nE\r\nF\r\n\r\nG\r\nH\r\n";
  EXPECT_EQ(written(write), expected);
  BatchText measured = BatchText::measuring();
  write(measured);
  measured.finish();
  EXPECT_EQ(measured.size(), expected.size());
  EXPECT_EQ(platform::split_lines("a\r\nb\nc\r\rd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
}

TEST(BatchText, FormatFillsSequentialAndIndexedPlaceholders) {
  const auto format = [](auto write) { return written([&](BatchText& b) { write(b); }); };
  EXPECT_EQ(format([](BatchText& b) { b.format("%s-%s", "a", "b"); }), "a-b\r\n");
  EXPECT_EQ(format([](BatchText& b) { b.format("%1:s %0:s %1:s", "a", "b"); }), "b a b\r\n");
  EXPECT_EQ(format([](BatchText& b) { b.format("%1:s/%s %0:s", "a", "b", "c"); }), "b/c a\r\n");
  EXPECT_EQ(format([](BatchText& b) { b.format("%s 50%%", "%s"); }), "%s 50%\r\n");
}

// A pattern that does not fit its arguments does not compile (BatchPattern).
static_assert(work::batch_pattern::fits("%s-%1:s %0:s%%", 2));
static_assert(!work::batch_pattern::fits("%s %s", 1), "a placeholder without argument");
static_assert(!work::batch_pattern::fits("%1:s", 2), "an argument no placeholder takes");
static_assert(!work::batch_pattern::fits("100 % 7", 0), "a stray percent sign");
static_assert(!work::batch_pattern::fits("%1s", 2), "an index without its colon");

}  // namespace

// With OpakovaneOdeslani, an order without a pairing mark is preceded, in the same request, by
// the look for an earlier import of its kelmarId; the batch after it stays byte for byte.
TEST(ImportBatch, AnOrderSentAgainIsLookedForAheadOfItsUnchangedBatch) {
  const std::filesystem::path dir = testsupport::golden_batches();
  ImportSettings once = kSettings;
  once.one_order_per_kelmar_id = true;
  OrderDocument new_place = read_document(dir / "new_place_pairing_final_product.xml");
  new_place.pairing_mark.reset();
  struct Case {
    const char* name;
    OrderDocument order;
    std::string kelmar_id;  // as the literal writes it
    const char* place;      // the delivery place the earlier import's line names
  } cases[] = {
      {"existing place", read_document(dir / "windows_1250_empty_elements.xml"), "N'O''Neil 2'", "N''"},
      // The header's delivery place: the one the first import created, when it was this order.
      {"new place", new_place, "N'K-1'", "ISNULL(CONVERT(NVARCHAR(10),MistoUrceni),N'')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string batch = batch_of(c.order, kSettings);
    const std::string request = work::import_batch(c.order, once);
    ASSERT_TRUE(request.ends_with("\r\n" + batch));
    const std::string& kelmar_id = c.kelmar_id;
    EXPECT_EQ(request.substr(0, request.size() - batch.size() - 2),
              "BEGIN TRAN \r\n"
              "DECLARE @ResendLock INT, @ResendHeader INT, @ResendNumber NVARCHAR(15), @ResendPlace NVARCHAR(10) \r\n"
              "DECLARE @ResendResource NVARCHAR(255)=N'TabDokladyZbozi.NavaznaObjednavka=' + UPPER(RTRIM(" +
                  kelmar_id + ")) \r\n"
                  "EXEC @ResendLock=sp_getapplock @Resource=@ResendResource, @LockMode=N'Exclusive', "
                  "@LockOwner=N'Transaction' \r\n"
                  "IF @ResendLock<0 BEGIN RAISERROR(N'Nelze ověřit, zda objednávka s tímto kelmarId už v ERP je: "
                  "sp_getapplock vrátil %d', 16, 1, @ResendLock) RETURN END \r\n"
                  "SELECT TOP 1 @ResendHeader=ID, @ResendNumber=ISNULL(CisloZakazky,N''), @ResendPlace=" +
                  c.place + " FROM TabDokladyZbozi WHERE NavaznaObjednavka=" + kelmar_id +
                  " AND DruhPohybuZbo=9 ORDER BY ID \r\n"
                  "IF @ResendHeader IS NOT NULL BEGIN SELECT @ResendHeader AS ImportedHeader, @ResendNumber, "
                  "@ResendPlace RETURN END \r\n");
  }
  // An order with a pairing mark finds its header by the mark, as without the setting.
  const OrderDocument paired = read_document(dir / "new_place_pairing_final_product.xml");
  ASSERT_TRUE(paired.pairing_mark);
  EXPECT_EQ(work::import_batch(paired, once), batch_of(paired, kSettings));
}
