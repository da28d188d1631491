#include "platform/text_file.h"
#include "work/import_batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "support/process.h"

namespace {

using work::BatchText;
using work::ImportSettings;
using work::OrderDocument;
using work::OrderItem;

const ImportSettings kSettings{"001", "OZ1", "TPV", "ks"};

// The golden batches (tests/batches, see its README).
const std::filesystem::path kGoldenBatches = std::filesystem::path(TESTS_DIR) / "batches";

// A golden batch file: compared, or with QUELVO_REWRITE_BATCH_FIXTURES set (see
// scripts/rewrite-batch-fixtures.sh) written anew from its document, to be reviewed as a diff.
void expect_golden(const std::filesystem::path& sql, const std::string& actual) {
  if (std::getenv("QUELVO_REWRITE_BATCH_FIXTURES") != nullptr) {
    if (!std::filesystem::exists(sql) || testsupport::read_file(sql) != actual) testsupport::write_file(sql, actual);
    return;
  }
  EXPECT_EQ(actual, testsupport::read_file(sql)) << sql;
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
    const std::vector<std::string> s = work::extension_sections(o);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0],
              "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r"
              "  Update TabDokladyZbozi_EXT Set " + c.update + "\r"
              "    where ID=@IDH \r"
              "else \r"
              "  INSERT INTO TabDokladyZbozi_EXT(ID, " + c.insert + ") \r"
              "         VALUES(@IDH, " + c.values + ") ");
  }
  EXPECT_TRUE(work::extension_sections(OrderDocument{}).empty());
}

OrderItem Part(const char* karta, const char* mnozstvi, const char* cena, double rabat) {
  OrderItem i;
  i.karta = karta;
  i.mnozstvi = mnozstvi;
  i.cena = cena;
  i.cena_value = std::stod(cena);
  i.discount = rabat;
  i.part = true;
  return i;
}

OrderDocument WithParts(std::vector<OrderItem> items) {
  OrderDocument o;
  o.final_product = work::FinalProduct{"M", "G", "S", "cs", "en"};
  o.items = std::move(items);
  return o;
}

TEST(ImportBatch, FinalLineSumsPartPricesAndTakesTheFirstDiscountBelowWhole) {
  struct Case {
    std::vector<OrderItem> parts;
    std::string cena, sleva;
  };
  const Case cases[] = {
      {{Part("1", "1", "10", 1), Part("2", "1", "20", 0.1), Part("3", "1", "30", 0.2)}, "60", "10"},
      {{Part("1", "5", "10", 1), Part("2", "1", "0.1", 1)}, "10.1", "0"},
      {{Part("1", "1", "1.5", 0)}, "1.5", "0"},
  };
  for (const Case& c : cases) {
    const std::string final_line =
        work::final_product_sections(WithParts(c.parts), kSettings, c.parts.back().cena)[3];
    EXPECT_NE(final_line.find("JCbezDaniKC=" + c.cena + ", IDZakazModif=@IDZakazModif, SlevaZboKmen=" +
                              c.sleva + "  WHERE ID=@IDP \r"),
              std::string::npos)
        << final_line;
    EXPECT_NE(final_line.find("JCbezDaniVal=" + c.cena + ", \r"), std::string::npos);
    // The CZK price placeholder carries the last item's own price.
    EXPECT_NE(final_line.find("  SET @JCbezDaniKCP=" + c.parts.back().cena + " \r"),
              std::string::npos);
  }
}

TEST(ImportBatch, PartQuantityDividesAsDecimalNotInteger) {
  OrderDocument o = WithParts({Part("12", "3", "10", 1)});
  o.mnozstvi = 2;
  const std::string s = work::part_section(o.items[0], *o.final_product, o.header_quantity(), kSettings);
  EXPECT_NE(s.find("\t\t\tN'TPV' /*Konstanta z INI*/, CONVERT(numeric(19,6),3)/2 /*mnozstvi z "
                   "položky XML*/, KZN.ID \r"),
            std::string::npos)
      << s;
}

TEST(ImportBatch, NewDeliveryPlaceNumberIsTakenUnderALockHeldUntilTheTransactionEnds) {
  OrderDocument o;
  o.klient = "1";
  o.new_place = {"N", "U", "P", "M", "3"};
  const std::vector<std::string> lines = platform::split_lines(work::delivery_place_section(o));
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
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenBatches)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    platform::XmlDocument doc;
    doc.load_file(entry.path());
    std::filesystem::path sql = entry.path();
    sql.replace_extension(".sql");
    expect_golden(sql, work::assemble_import_batch(work::read_order_document(doc),
                                                   series_oz1.contains(name) ? kSettings : demo_data)
                           .text());
    ++compared;
  }
  EXPECT_GT(compared, 0);
  BatchText side;
  side.set(work::side_table_statement());
  expect_golden(kGoldenBatches / "side_table.sql", side.text());
}

TEST(BatchText, SectionsStartAfterAnEmptyLineAndPiecesBreakAtEveryCr) {
  BatchText b;
  b.set("\rA\rB ");
  b.append_section("C \rD\r");
  b.append_section("E");
  EXPECT_EQ(b.text(), "\r\nA\r\nB \r\n\r\nC \r\nD\r\n\r\nE\r\n");
  EXPECT_EQ(platform::split_lines("a\r\nb\nc\r\rd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
}

TEST(BatchText, FormatFillsSequentialAndIndexedPlaceholders) {
  EXPECT_EQ(work::format("%s-%s", {"a", "b"}), "a-b");
  EXPECT_EQ(work::format("%1:s %0:s %1:s", {"a", "b"}), "b a b");
  EXPECT_EQ(work::format("%1:s/%s", {"a", "b", "c"}), "b/c");
  EXPECT_EQ(work::format("%s", {"%s 50%"}), "%s 50%");
  EXPECT_THROW(work::format("%s %s", {"a"}), std::out_of_range);
}

}  // namespace
