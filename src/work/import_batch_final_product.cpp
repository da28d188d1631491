#include "db/sql_literals.h"
#include "text/numbers.h"
#include "work/erp_values.h"
#include "work/import_batch.h"

namespace work {

void write_product_lookup(BatchText& out, const FinalProduct& product) {
  const std::string model = db::n_quoted(product.model);
  out.start_section();
  // The staging table is shared by all imports: one import's parts at a time, until it commits.
  write_transaction_lock(out, "TabKvazbyImp");
  out.format("delete TabKvazbyImp \r"
             "delete TabKvazbyImp_EXT \r"
             " \r"
             "DECLARE @RegCis NVARCHAR(30), @ProductGroupID INT \r"
             "IF NOT Exists(Select 1 From TabKmenZbozi KZ Where KZ.SkupZbo=%0:s AND KZ.Nazev1=%1:s) \r"
             "  Begin \r"
             "    Declare @IDKVI INT \r"
             "    DECLARE @SkupZbo NVARCHAR(3) \r"
             "    DECLARE @AutoCislovani BIT \r"
             "    SET @SkupZbo = %0:s \r"
             "    SET @RegCis = NULL \r"
             "    IF EXISTS(SELECT * FROM TabSkupinyZbozi WHERE SkupZbo = @SkupZbo AND Cislovat = 1) \r"
             "      BEGIN \r"
             "        EXEC dbo.hp_OZ_RegCislo_Autocislovanim @SkupZbo, @RegCis OUTPUT, @AutoCislovani OUTPUT, 1 \r"
             "      END \r"
             "  End \r"
             "Else Select TOP 1 @RegCis=KZ.RegCis From TabKmenZbozi KZ Where KZ.SkupZbo=%0:s AND KZ.Nazev1=%1:s \r",
             kFinalProductGoodsGroup, model);
}

void write_part(BatchText& out, const OrderItem& item, const FinalProduct& product, double header_quantity,
                const ImportSettings& settings) {
  out.start_section();
  // The part's quantity is converted before the division: two whole numbers would divide as
  // integers on the server (3 parts for 2 pieces must give 1.5, not 1).
  out.format("Insert Into TabKvazbyImp(Vyssi_SkupZbo,Vyssi_RegCis,Vyssi_Nazev1,Vyssi_Nazev2,Vyssi_MJEvidence, \r"
             "\t\t\t\t\t\t ZakazModif_Rada,mnozstvi,Nizsi_ID) \r"
             "\t(Select %10:s, @RegCis, %1:s /*modelOs2 z hlavičky XML*/, %2:s /*cznazev z hlavicky XML*/, "
             "%3:s /*Konstanta z INI*/, \r"
             "\t\t\t%0:s /*Konstanta z INI*/, CONVERT(numeric(19,6),%4:s)/%8:s /*mnozstvi z položky XML*/, KZN.ID \r"
             "\t\tFrom TabKmenZbozi KZN \r"
             "\t\tWhere KZN.ID=(Select SS.IDKmenZbozi From TabStavSkladu SS Where SS.ID=%9:s /*karta z "
             "položek XML*/) \r"
             "\t ) \r"
             "Select @IDKVI=SCOPE_IDENTITY(), @ProductGroupID=Null \r"
             "Select TOP 1 @ProductGroupID=P.ID From GTABProductGroup P Where P.ProductGroupCode=%6:s AND P.Aktivni=1 \r"
             "Insert Into TabKvazbyImp_EXT(ID,_Vyssi_NazevAnglicky,_Vyssi_ProductGroupID,_Vyssi_GTIN) \r"
             "                      Values(@IDKVI, %5:s /*engnazev z hlavicky XML*/, @ProductGroupID "
             "/*ProductGroup z hlavicky XML*/, %7:s /*GTIN z hlavicky XML*/) \r",
             db::n_quoted(settings.modification_series), db::n_quoted(product.model),
             db::n_quoted(product.czech_name), db::n_quoted(settings.unit_of_measure), item.quantity,
             db::n_quoted(product.english_name), db::n_quoted(product.product_group), db::n_quoted(product.gtin),
             text::format_real(header_quantity), item.stock_record_id, kFinalProductGoodsGroup);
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
    price += item.price_value;
    if (!discount_found && item.discount != 1) {
      discount_found = true;
      discount = item.discount * 100;
    }
  }
  return {text::format_real(price), text::format_real(discount)};
}

// Into @IDZakazModif and @IDVyssi: the custom modification of the series (narrowed by
// `modification`) and the final product of a bill of materials in TabKvazby that `parts`
// ends, each written from the "is null" of KV.IDVarianta on.
void write_modification_lookup(BatchText& out, std::string_view series, std::string_view model,
                               std::string_view modification, std::string_view parts) {
  out.format("SELECT Distinct \r"
             "@IDZakazModif=KV.IDZakazModif, @IDVyssi=KV.vyssi \r"
             "FROM TabKvazby KV \r"
             "WHERE \r"
             "(KV.vyssi in (Select KZ.ID From TabKmenZbozi KZ Where KZ.SkupZbo=%2:s AND KZ.Nazev1=%1:s) AND \r"
             " ISNULL(KV.IDZakazModif,0) in (Select ZM.ID FROM TabZakazModif ZM Where ZM.Rada=%0:s%3:s) AND "
             "KV.IDVarianta is null %4:s"
             " Group by KV.IDZakazModif, KV.vyssi \r",
             series, model, kFinalProductGoodsGroup, modification, parts);
}

// The product's existing modification whose parts are exactly the staged ones, if any.
void write_matching_modification(BatchText& out, std::string_view series, std::string_view model) {
  out.start_section();
  out << "Declare @IDZakazModif INT, @IDVyssi INT, @KodZM NVARCHAR(20) \r"
         " \r";
  write_modification_lookup(out, series, model, "",
                            "AND \r"
                            " STUFF(( \r"
                            "   Select N', '+CONVERT(NVARCHAR,KZN_P.ID)+N'/'+CONVERT(NVARCHAR,KV_P.mnozstvi) AS "
                            "[text()] \r"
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
                            "   ) \r");
}

// No modification matched: the staged parts are imported as the next one of the series. The
// procedure's fixed arguments are the ERP's.
void write_new_modification(BatchText& out, std::string_view series) {
  out.start_section();
  out.format("if @IDZakazModif is null AND @IDVyssi is null \r"
             "  Begin \r"
             "    Select TOP 1 @KodZM= RIGHT('000'+Convert(NVARCHAR,CONVERT(int,SUBSTRING(ZM.Kod,Len(ZM.Kod)-2,3))+1),3) \r"
             "      From TabZakazModif ZM \r"
             "      Inner Join TabZakazModifDilce ZD ON ZD.IDZakazModif=ZM.ID \r"
             "      Inner Join TabKmenZbozi KZ ON KZ.ID=ZD.IDKmenZbozi \r"
             "      Where ZM.Rada=%0:s AND KZ.SkupZbo=%1:s AND KZ.RegCis=@RegCis Order By ZM.Kod DESC \r"
             "    If @KodZM is null Select @KodZM=%2:s \r"
             "    Update TabKvazbyImp SET Vyssi_Hmotnost=(Select SUM(KZ.Hmotnost*V.mnozstvi) From "
             "TabKvazbyImp V Inner Join TabKmenZbozi KZ ON KZ.ID=V.Nizsi_ID), ZakazModif_Kod=@KodZM \r"
             "    EXEC @Ret=hp_KVazbyImport 0, %1:s, @RegCis, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, "
             "@KodZM, 0, 1, 0, 0 \r"
             "    IF (@@ERROR<>0)OR(@Ret=1) begin SET @Ret=5 GOTO CHYBA end \r"
             " \r"
             "  End ",
             series, kFinalProductGoodsGroup, kFirstModificationCode);
}

// The modification found or just imported, read back; the product gets its customs code.
void write_imported_modification(BatchText& out, std::string_view series, std::string_view model) {
  out.start_section();
  out << " \r";
  write_modification_lookup(out, series, model, " AND ZM.Kod=@KodZM", ")\r");
  out.format("Update TabKmenZbozi SET CelniNomenklatura=%s Where ID=@IDVyssi \r", kFinalProductCustomsCode);
}

// The product's stock record in the warehouse, and the final product's order line.
void write_final_line(BatchText& out, const ImportSettings& settings, std::string_view last_price,
                      std::string_view pieces, const FinalLinePrice& line_price) {
  out.start_section();
  out << "Declare @IDSS INT \r";
  out.format("Select @IDSS=SS.ID From TabStavSkladu SS Where SS.IDSklad=%0:s AND SS.IDKmenZbozi=@IDVyssi \r"
             "IF @IDSS IS NULL \r"
             "  BEGIN \r"
             "    INSERT INTO TabStavSkladu(IDKmenZbozi, IDSklad) VALUES(@IDVyssi, %0:s) \r",
             db::n_quoted(settings.warehouse));
  out << "    SET @IDSS=SCOPE_IDENTITY() \r"
         "  END \r";
  write_line_insert(out, last_price, "@IDSS", pieces);
  out << "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r";
  out.format("  UPDATE TabPohybyZbozi SET NastaveniSlev=%2:s, JCbezDaniKC=%0:s, "
             "IDZakazModif=@IDZakazModif, SlevaZboKmen=%1:s  WHERE ID=@IDP \r",
             line_price.price, line_price.discount, kLineDiscountSettings);
  out << " ELSE \r";
  out.format("  UPDATE TabPohybyZbozi SET NastaveniSlev=%2:s, VstupniCena=%3:s, JCbezDaniVal=%0:s, \r"
             "                            IDZakazModif=@IDZakazModif, SlevaZboKmen=%1:s  WHERE ID=@IDP\r",
             line_price.price, line_price.discount, kLineDiscountSettings, kForeignCurrencyEntryPrice);
  out << "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=6 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace

void write_final_product(BatchText& out, const OrderDocument& order, const ImportSettings& settings,
                         std::string_view last_price) {
  const std::string series = db::n_quoted(settings.modification_series);
  const std::string model = db::n_quoted(order.final_product->model);
  const std::string pieces = text::format_real(order.header_quantity());
  write_matching_modification(out, series, model);
  write_new_modification(out, series);
  write_imported_modification(out, series, model);
  write_final_line(out, settings, last_price, pieces, final_line_price(order));
  out.start_section();
  out << "delete TabKvazbyImp \r"
         "delete TabKvazbyImp_EXT ";
}

}  // namespace work
