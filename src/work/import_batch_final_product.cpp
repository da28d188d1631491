#include "db/sql_literals.h"
#include "text/numbers.h"
#include "work/import_batch.h"

namespace work {

std::string product_lookup_section(const FinalProduct& product) {
  const std::string model = db::n_quoted(product.model);
  // The staging table is shared by all imports: one import's parts at a time, until it commits.
  return transaction_lock("TabKvazbyImp") +
         "delete TabKvazbyImp \r"
         "delete TabKvazbyImp_EXT \r"
         " \r"
         "DECLARE @RegCis NVARCHAR(30), @ProductGroupID INT \r" +
         format("IF NOT Exists(Select 1 From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND "
                "KZ.Nazev1=%0:s) \r",
                {model}) +
         "  Begin \r"
         "    Declare @IDKVI INT \r"
         "    DECLARE @SkupZbo NVARCHAR(3) \r"
         "    DECLARE @AutoCislovani BIT \r"
         "    SET @SkupZbo = N'C09' \r"
         "    SET @RegCis = NULL \r"
         "    IF EXISTS(SELECT * FROM TabSkupinyZbozi WHERE SkupZbo = @SkupZbo AND Cislovat = 1) \r"
         "      BEGIN \r"
         "        EXEC dbo.hp_OZ_RegCislo_Autocislovanim @SkupZbo, @RegCis OUTPUT, "
         "@AutoCislovani OUTPUT, 1 \r"
         "      END \r"
         "  End \r" +
         format("Else Select TOP 1 @RegCis=KZ.RegCis From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' "
                "AND KZ.Nazev1=%0:s \r",
                {model});
}

std::string part_section(const OrderItem& item, const FinalProduct& product, double header_quantity,
                        const ImportSettings& settings) {
  // The part's quantity is converted before the division: two whole numbers would divide as
  // integers on the server (3 parts for 2 pieces must give 1.5, not 1).
  return format(
      "Insert Into TabKvazbyImp(Vyssi_SkupZbo,Vyssi_RegCis,Vyssi_Nazev1,Vyssi_Nazev2,"
      "Vyssi_MJEvidence, \r"
      "\t\t\t\t\t\t ZakazModif_Rada,mnozstvi,Nizsi_ID) \r"
      "\t(Select N'C09', @RegCis, %1:s /*modelOs2 z hlavičky XML*/, %2:s /*cznazev z hlavicky "
      "XML*/, %3:s /*Konstanta z INI*/, \r"
      "\t\t\t%0:s /*Konstanta z INI*/, CONVERT(numeric(19,6),%4:s)/%8:s /*mnozstvi z položky XML*/, "
      "KZN.ID \r"
      "\t\tFrom TabKmenZbozi KZN \r"
      "\t\tWhere KZN.ID=(Select SS.IDKmenZbozi From TabStavSkladu SS Where SS.ID=%9:s /*karta z "
      "položek XML*/) \r"
      "\t ) \r"
      "Select @IDKVI=SCOPE_IDENTITY(), @ProductGroupID=Null \r"
      "Select TOP 1 @ProductGroupID=P.ID From GTABProductGroup P Where P.ProductGroupCode=%6:s "
      "AND P.Aktivni=1 \r"
      "Insert Into TabKvazbyImp_EXT(ID,_Vyssi_NazevAnglicky,_Vyssi_ProductGroupID,_Vyssi_GTIN) \r"
      "                      Values(@IDKVI, %5:s /*engnazev z hlavicky XML*/, @ProductGroupID "
      "/*ProductGroup z hlavicky XML*/, %7:s /*GTIN z hlavicky XML*/) \r",
      {db::n_quoted(settings.modification_series), db::n_quoted(product.model),
       db::n_quoted(product.name_cs), db::n_quoted(settings.unit_of_measure), item.mnozstvi,
       db::n_quoted(product.name_en), db::n_quoted(product.skupina),
       db::n_quoted(product.gtin), text::format_real(header_quantity), item.karta});
}

namespace {

// The final product's line takes the parts' prices summed, and the discount of the first part
// whose discount is not 100 %.
struct FinalLinePrice {
  std::string price;
  std::string discount;
};

FinalLinePrice final_line_price(const OrderDocument& order) {
  double price = 0;
  double discount = 0;
  bool discount_found = false;
  for (const OrderItem& item : order.items) {
    if (!item.part) continue;
    price += item.cena_value;
    if (!discount_found && item.discount != 1) {
      discount_found = true;
      discount = item.discount * 100;
    }
  }
  return {text::format_real(price), text::format_real(discount)};
}

// The product's existing modification whose parts are exactly the staged ones, if any.
std::string matching_modification_section(const std::string& series, const std::string& model) {
  return format(
      "Declare @IDZakazModif INT, @IDVyssi INT, @KodZM NVARCHAR(20) \r"
      " \r"
      "SELECT Distinct \r"
      "@IDZakazModif=KV.IDZakazModif, @IDVyssi=KV.vyssi \r"
      "FROM TabKvazby KV \r"
      "WHERE \r"
      "(KV.vyssi in (Select KZ.ID From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND "
      "KZ.Nazev1=%1:s) AND \r"
      " ISNULL(KV.IDZakazModif,0) in (Select ZM.ID FROM TabZakazModif ZM Where ZM.Rada=%0:s) AND "
      "KV.IDVarianta is null AND \r"
      " STUFF(( \r"
      "   Select N', '+CONVERT(NVARCHAR,KZN_P.ID)+N'/'+CONVERT(NVARCHAR,KV_P.mnozstvi) AS [text()] \r"
      "     FROM TabKvazby KV_P \r"
      "     LEFT OUTER JOIN TabKmenZbozi KZN_P ON KV_P.nizsi=KZN_P.ID \r"
      "     WHERE(KV_P.vyssi = KV.vyssi AND \r"
      "\t\t\t      ISNULL(KV_P.IDZakazModif,0)=ISNULL(KV.IDZakazModif,0) AND \r"
      "\t\t\t      KV_P.IDVarianta is null ) \r"
      "\t    Order by KZN_P.ID, KV_P.mnozstvi \r"
      "     For XML PATH ('') \r"
      "   ), 1, 2, '' ) \r"
      " = \r"
      " STUFF(( \r"
      "   Select N', '+CONVERT(NVARCHAR,KVI.Nizsi_ID)+N'/'+CONVERT(NVARCHAR,KVI.mnozstvi) AS "
      "[text()] \r"
      "     FROM TabKvazbyImp KVI \r"
      "\t    Order by KVI.Nizsi_ID, KVI.mnozstvi \r"
      "     For XML PATH ('') \r"
      "   ), 1, 2, '' ) \r"
      "   ) \r"
      " Group by KV.IDZakazModif, KV.vyssi \r",
      {series, model});
}

// No modification matched: the staged parts are imported as the next one of the series.
std::string new_modification_section(const std::string& series, const std::string& pieces) {
  return "if @IDZakazModif is null AND @IDVyssi is null \r"
         "  Begin \r" +
         format("    Select TOP 1 @KodZM= RIGHT('000'+Convert(NVARCHAR,CONVERT(int,SUBSTRING(ZM.Kod,"
                "Len(ZM.Kod)-2,3))+1),3) \r"
                "      From TabZakazModif ZM \r"
                "      Inner Join TabZakazModifDilce ZD ON ZD.IDZakazModif=ZM.ID \r"
                "      Inner Join TabKmenZbozi KZ ON KZ.ID=ZD.IDKmenZbozi \r"
                "      Where ZM.Rada=%1:s AND KZ.SkupZbo=N'C09' AND KZ.RegCis=@RegCis Order By "
                "ZM.Kod DESC \r"
                "    If @KodZM is null Select @KodZM=N'001' \r"
                "    Update TabKvazbyImp SET Vyssi_Hmotnost=(Select SUM(KZ.Hmotnost*V.mnozstvi) From "
                "TabKvazbyImp V Inner Join TabKmenZbozi KZ ON KZ.ID=V.Nizsi_ID), ZakazModif_Kod=@KodZM \r"
                "    EXEC @Ret=hp_KVazbyImport 0, N'C09', @RegCis, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, "
                "@KodZM, 0, 1, 0, 0 \r"
                "    IF (@@ERROR<>0)OR(@Ret=1) begin SET @Ret=5 GOTO CHYBA end \r"
                " \r",
                {pieces, series}) +
         "  End ";
}

// The modification found or just imported, read back; the product gets its customs code.
std::string imported_modification_section(const std::string& series, const std::string& model) {
  return format(
      " \r"
      "SELECT Distinct \r"
      "@IDZakazModif=KV.IDZakazModif, @IDVyssi=KV.vyssi \r"
      "FROM TabKvazby KV \r"
      "WHERE \r"
      "(KV.vyssi in (Select KZ.ID From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND "
      "KZ.Nazev1=%1:s) AND \r"
      " ISNULL(KV.IDZakazModif,0) in (Select ZM.ID FROM TabZakazModif ZM Where ZM.Rada=%0:s AND "
      "ZM.Kod=@KodZM) AND KV.IDVarianta is null )\r"
      " Group by KV.IDZakazModif, KV.vyssi \r"
      "Update TabKmenZbozi SET CelniNomenklatura=N'94029000' Where ID=@IDVyssi \r",
      {series, model});
}

// The product's stock record in the warehouse, and the final product's order line.
std::string final_line_section(const ImportSettings& settings, const std::string& last_price,
                               const std::string& pieces, const FinalLinePrice& line_price) {
  return "Declare @IDSS INT \r" +
         format("Select @IDSS=SS.ID From TabStavSkladu SS Where SS.IDSklad=%0:s AND "
                "SS.IDKmenZbozi=@IDVyssi \r"
                "IF @IDSS IS NULL \r"
                "  BEGIN \r"
                "    INSERT INTO TabStavSkladu(IDKmenZbozi, IDSklad) VALUES(@IDVyssi, %0:s) \r",
                {db::n_quoted(settings.warehouse)}) +
         "    SET @IDSS=SCOPE_IDENTITY() \r"
         "  END \r" +
         line_insert_pieces(last_price, "@IDSS", pieces) +
         "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r" +
         format("  UPDATE TabPohybyZbozi SET NastaveniSlev=4689, JCbezDaniKC=%0:s, "
                "IDZakazModif=@IDZakazModif, SlevaZboKmen=%1:s  WHERE ID=@IDP \r",
                {line_price.price, line_price.discount}) +
         " ELSE \r" +
         format("  UPDATE TabPohybyZbozi SET NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=%0:s, \r"
                "                            IDZakazModif=@IDZakazModif, SlevaZboKmen=%1:s  WHERE "
                "ID=@IDP\r",
                {line_price.price, line_price.discount}) +
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=6 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace

std::vector<std::string> final_product_sections(const OrderDocument& order,
                                              const ImportSettings& settings,
                                              const std::string& last_price) {
  const std::string series = db::n_quoted(settings.modification_series);
  const std::string model = db::n_quoted(order.final_product->model);
  const std::string pieces = text::format_real(order.header_quantity());
  return {matching_modification_section(series, model), new_modification_section(series, pieces),
          imported_modification_section(series, model),
          final_line_section(settings, last_price, pieces, final_line_price(order)),
          "delete TabKvazbyImp \r"
          "delete TabKvazbyImp_EXT "};
}

}  // namespace work
