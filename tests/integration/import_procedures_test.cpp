// new-order against the ERP's procedures as a real ERP may have them, and against a
// connection lost under the batch: the line tells the truth, and the batch runs once.
#include <gtest/gtest.h>

#include <algorithm>

#include "integration/import_fixture.h"

namespace {

using testsupport::golden_batch_file;
using testsupport::edited;
using testsupport::Import;

// The ERP's procedures as a real ERP may have them: a test installs a variant over a
// connection, as an administrator would. The original stays callable under the name
// <name>_erp, so a variant can add its behaviour around it.
class ImportWithProcedureVariant : public Import {
 protected:
  // Runs the import of `xml` and checks that its one line tells the truth: OK for an order
  // the ERP now holds, any other line for one it does not hold.
  void expect_true_state(const std::string& xml) {
    const std::vector<std::string> before = counts();
    const std::vector<std::string> lines = run(xml);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("OK;", 0) == 0, counts() != before) << lines[0];
  }

  void replace_procedure(const std::string& name, const std::string& parameters, const std::string& body) {
    const std::string schema = testsupport::read_file(std::filesystem::path(TESTS_DIR) / ".." / "erpsim/erp/schema.sql");
    const std::string head = "CREATE PROCEDURE " + name + "\n";
    const std::size_t start = schema.find(head);
    ASSERT_NE(start, std::string::npos) << name;
    const std::size_t end = schema.find("\nGO\n", start);
    server_.install(edited(schema.substr(start, end - start), head, "CREATE PROCEDURE " + name + "_erp\n"));
    server_.install("DROP PROCEDURE " + name + "\nGO\nCREATE PROCEDURE " + name + "\n" + parameters +
                    "\nAS\nBEGIN\n" + body + "\nEND\n");
  }
};

constexpr const char* kRecalculationParameters = "@IDDoklad int, @AktualizaceSlev bit = 0";
constexpr const char* kNumberingParameters =
    "@SkupZbo nvarchar(3), @RegCis nvarchar(30) OUTPUT, @AutoCislovani bit OUTPUT, @Rezervovat bit = 0";
constexpr const char* kNumberingCall =
    "EXEC hp_OZ_RegCislo_Autocislovanim_erp @SkupZbo, @RegCis OUTPUT, @AutoCislovani OUTPUT, @Rezervovat;";

TEST_F(ImportWithProcedureVariant, RowsOfAProcedureBeforeTheStatusRowAreNotTakenForIt) {
  // The recalculation shows the document's sums, as an ERP's procedure may for its own screens.
  replace_procedure("hp_VypCenOZPolozek_IDDokladu", kRecalculationParameters,
          "EXEC hp_VypCenOZPolozek_IDDokladu_erp @IDDoklad, @AktualizaceSlev;\n"
          "SELECT ID, SumaKc FROM TabDokladyZbozi WHERE ID = @IDDoklad;\n"
          "SELECT 7, N'rows of its own', N'', N'' FROM TabDokladyZbozi WHERE ID = @IDDoklad;");
  EXPECT_EQ(run(golden_batch_file("existing_place_ordinary_lines.xml")), std::vector<std::string>{"OK;4;100/00003;"});
  EXPECT_EQ(column("SELECT COUNT(*) FROM TabPohybyZbozi WHERE IDDoklad = 4"), std::vector<std::string>{"2"});
  // ... also before the error row of a failure.
  EXPECT_EQ(run(golden_batch_file("discount_over_100_percent.xml")),
            std::vector<std::string>{"ERROR;123;Chyba při výpočtu cen na dokladu objednávky"});
}

// A procedure's error before the status row that the batch goes on after (RAISERROR, which
// SQL Server never lets end a batch): SQLExecDirect reports the error, and the status row
// after it is readable only where no driver manager refuses SQLMoreResults after an error
// (unixODBC does). Whatever the line says, it must be true: OK for an order the ERP holds,
// an error for one it does not hold.
TEST_F(ImportWithProcedureVariant, RaiserrorOutsideATryGivesALineThatTellsTheTruth) {
  // A warning raised as an error by the numbering, called outside every TRY.
  replace_procedure("hp_OZ_RegCislo_Autocislovanim", kNumberingParameters,
          std::string(kNumberingCall) + "\nRAISERROR(N'Řada %s je téměř vyčerpána', 16, 1, @SkupZbo);");
  expect_true_state(golden_batch_file("final_product_new.xml"));
}

// Each test has a server of its own: after an import that succeeded, the final product is
// no longer new and a second import would pass the bill-of-materials import over.
TEST_F(ImportWithProcedureVariant, RaiserrorAndFailureReturnedGoToTheErrorLabel) {
  replace_procedure("hp_KVazbyImport",
          "@Rezim tinyint = 0, @SkupZbo nvarchar(3), @RegCis nvarchar(30), @IDVarianta int = 0, @Volba5 int = 0, "
          "@Volba6 int = 0, @Volba7 int = 0, @ZalozitKmen bit = 1, @Volba9 int = 0, @Volba10 int = 0, "
          "@Volba11 int = 0, @Volba12 int = 0, @Volba13 int = 0, @ZakazModif bit = 1, @Volba15 int = 0, "
          "@KodZM nvarchar(20) = NULL, @Volba17 int = 0, @Volba18 int = 0, @Volba19 int = 0, @Volba20 int = 0",
          "RAISERROR(N'Kusovník nelze převzít', 16, 1);\nRETURN 1;");
  const std::vector<std::string> before = counts();
  const std::vector<std::string> lines = run(golden_batch_file("final_product_new.xml"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR;", 0), 0u) << lines[0];
  EXPECT_EQ(counts(), before);
}

TEST_F(ImportWithProcedureVariant, ProcedureThatOpensItsOwnTransactionAndFailsLeavesNothing) {
  // As ERP procedures often are: a transaction of its own, rolled back on failure. Its
  // ROLLBACK also ends the import's transaction (266 follows at its end, in the batch's TRY).
  replace_procedure("hp_VypCenOZPolozek_IDDokladu", kRecalculationParameters,
          "BEGIN TRAN;\n"
          "EXEC hp_VypCenOZPolozek_IDDokladu_erp @IDDoklad, @AktualizaceSlev;\n"
          "UPDATE TabDokladyZbozi SET Poznamka = N'přepočteno' WHERE ID = @IDDoklad;\n"
          "ROLLBACK TRAN;\n"
          "RAISERROR(N'Přepočet odmítnut', 16, 1);\n"
          "RETURN 1;");
  expect_true_state(golden_batch_file("existing_place_ordinary_lines.xml"));
  expect_true_state(golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"));
}

TEST_F(ImportWithProcedureVariant, ThrowOutsideATryEndsTheBatchAndNothingIsWritten) {
  replace_procedure("hp_OZ_RegCislo_Autocislovanim", kNumberingParameters,
          std::string(kNumberingCall) + "\nTHROW 50001, N'Číselná řada je vyčerpána', 1;");
  const std::vector<std::string> before = counts();
  EXPECT_EQ(run(golden_batch_file("final_product_new.xml")),
            std::vector<std::string>{"ERROR;999; Číselná řada je vyčerpána"});
  EXPECT_EQ(counts(), before);
}

class ImportLostConnection : public Import {
 protected:
  // The batches of a connection: the session options with the side table, then the batch.
  ImportLostConnection() : Import({"--demo", "--drop-at-batch", "2"}) {}
};

TEST_F(ImportLostConnection, BatchIsNeverExecutedTwice) {
  expected_err_ = "quelvo: the connection to the server broke after the server had answered: check the network and "
                  "the server's log\n";
  const std::vector<std::string> lines = run(golden_batch_file("existing_place_ordinary_lines.xml"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "ERROR;999;");
  const std::vector<std::string> sent = statements_sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), golden_batch_file("existing_place_ordinary_lines.sql")), 1);
  EXPECT_EQ(counts()[0], "3");
}

}  // namespace
