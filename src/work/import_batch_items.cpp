#include "text/numbers.h"
#include "work/erp_values.h"
#include "work/import_batch.h"

namespace work {

void write_item_context(BatchText& out) {
  out.start_section();
  out << "Declare  @DruhMeny nvarchar(3), @Kurz numeric(19,6), @KurzEuro numeric(19,6), "
         "@JednotkaMeny numeric(19,6), @OsvobozenaPlneni int, @CisloZakazky nvarchar(15)\r"
         "SELECT @OsvobozenaPlneni=DD.OsvobozenaPlneni, @CisloZakazky=isnull(DZ.CisloZakazky,''), \r"
         "       @DruhMeny=DZ.Mena, @Kurz=DZ.Kurz, @JednotkaMeny=DZ.JednotkaMeny, "
         "@KurzEuro=DZ.KurzEuro \r"
         "  FROM TabDokladyZbozi DZ \r"
         "  INNER JOIN TabDruhDokZbo DD ON (DD.RadaDokladu=DZ.radaDokladu AND "
         "DD.DruhPohybuZbo=DZ.DruhPohybuZbo) \r"
         "  WHERE DZ.ID=@IDH ";
}

void write_line_insert(BatchText& out, std::string_view price, std::string_view stock_record_id,
                       std::string_view quantity) {
  out << "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r";
  out.format("  SET @JCbezDaniKCP=%s \r", price);
  out << " ELSE \r"
         "  SET @JCbezDaniKCP=0 \r";
  out.format("Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=%s, "
             "@CisloOrg=@CisOrg, @IDZboSklad=%s, \r",
             kOrderMovementKind, stock_record_id);
  out << "                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, "
         "@KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, \r";
  out.format("                   @VstupniCena=0, @Mnozstvi=%s, @JCbezDaniKC=@JCbezDaniKCP, "
             "@VstupniCenaProPrepocet=0 \r",
             quantity);
  out << " IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end \r"
         "END Try \r"
         "BEGIN CATCH \r"
         " Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') \r"
         " SET @Ret=2 GOTO CHYBA \r"
         "END CATCH \r"
         "INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) \r";
}

void write_ordinary_line(BatchText& out, const OrderItem& item) {
  const std::string discount = text::format_real(item.discount * 100);
  out.start_section();
  write_line_insert(out, item.price, item.stock_record_id, item.quantity);
  out << "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r";
  out.format("  UPDATE TabPohybyZbozi SET SlevaZboKmen=%s, NastaveniSlev=%s  WHERE ID=@IDP\r", discount,
             kLineDiscountSettings);
  out << " ELSE \r";
  out.format("  UPDATE TabPohybyZbozi SET SlevaZboKmen=%s, NastaveniSlev=%s, VstupniCena=%s, "
             "JCbezDaniVal=%s  WHERE ID=@IDP\r",
             discount, kLineDiscountSettings, kForeignCurrencyEntryPrice, item.price);
  out << "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=6 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
