#include "db/sql_literals.h"
#include "text/numbers.h"
#include "work/import_batch.h"

namespace work {

std::string item_context_section() {
  return "Declare  @DruhMeny nvarchar(3), @Kurz numeric(19,6), @KurzEuro numeric(19,6), "
         "@JednotkaMeny numeric(19,6), @OsvobozenaPlneni int, @CisloZakazky nvarchar(15)\r"
         "SELECT @OsvobozenaPlneni=DD.OsvobozenaPlneni, @CisloZakazky=isnull(DZ.CisloZakazky,''), \r"
         "       @DruhMeny=DZ.Mena, @Kurz=DZ.Kurz, @JednotkaMeny=DZ.JednotkaMeny, "
         "@KurzEuro=DZ.KurzEuro \r"
         "  FROM TabDokladyZbozi DZ \r"
         "  INNER JOIN TabDruhDokZbo DD ON (DD.RadaDokladu=DZ.radaDokladu AND "
         "DD.DruhPohybuZbo=DZ.DruhPohybuZbo) \r"
         "  WHERE DZ.ID=@IDH ";
}

std::string line_insert_pieces(std::string_view price, std::string_view stock_record_id,
                               std::string_view quantity) {
  return "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r" +
         format("  SET @JCbezDaniKCP=%s \r", {price}) +
         " ELSE \r"
         "  SET @JCbezDaniKCP=0 \r" +
         format("Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, "
                "@CisloOrg=@CisOrg, @IDZboSklad=%s, \r",
                {stock_record_id}) +
         "                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, "
         "@KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, \r" +
         format("                   @VstupniCena=0, @Mnozstvi=%s, @JCbezDaniKC=@JCbezDaniKCP, "
                "@VstupniCenaProPrepocet=0 \r",
                {quantity}) +
         " IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end \r"
         "END Try \r"
         "BEGIN CATCH \r"
         " Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') \r"
         " SET @Ret=2 GOTO CHYBA \r"
         "END CATCH \r"
         "INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) \r";
}

std::string ordinary_line_section(const OrderItem& item) {
  const std::string discount = text::format_real(item.discount * 100);
  return line_insert_pieces(item.cena, item.karta, item.mnozstvi) +
         "BEGIN Try \r"
         " IF @KoDMeny='CZK' \r" +
         format("  UPDATE TabPohybyZbozi SET SlevaZboKmen=%s, NastaveniSlev=4689  WHERE ID=@IDP\r",
                {discount}) +
         " ELSE \r" +
         format("  UPDATE TabPohybyZbozi SET SlevaZboKmen=%s, NastaveniSlev=4689, VstupniCena=4, "
                "JCbezDaniVal=%s  WHERE ID=@IDP\r",
                {discount, item.cena}) +
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=6 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
