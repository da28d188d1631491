#include "db/sql_literals.h"
#include "work/import_batch.h"

namespace work {

std::string header_section(const OrderDocument& order, const ImportSettings& settings) {
  std::string s;
  const bool has_pairing_mark = order.puvodniExpedicniPrikaz.has_value();
  if (has_pairing_mark) {
    s += format(
        "Select @IDH=DZ.ID, @VstupCenaH=DZ.Vstupnicena From TabDokladyZbozi DZ Where "
        "DZ.ParovaciZnak=%s \r",
        {db::n_quoted(*order.puvodniExpedicniPrikaz)});
    s += "if @IDH is not null GOTO UPDATYHLAVICKY \r";
  }
  s += format("SET @KoDMeny = (Select MAX(Kod) from TabKodMen where ID=%s) \r", {order.mena});
  // Without a currency the ERP would book the prices in its own.
  s += format("IF @KoDMeny IS NULL begin SET @Chyba=N'Měna s ID %0:s neexistuje.' SET @Ret=1 GOTO CHYBA end \r",
              {order.mena});
  s += "if @KoDMeny='CZK' SET @VstupCenaH=0 \r"
       "else SET @VstupCenaH=4 \r"
       "BEGIN Try \r";
  s += format(
      "Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=%s,@DruhPohybu=9,@RadaDokladu=%s,"
      "@Mena=@KoDMeny,@CisloOrg=%s \r",
      {db::n_quoted(settings.warehouse), db::n_quoted(settings.document_series), order.klient});
  s += " IF (@@ERROR<>0) begin SET @Ret=1 GOTO CHYBA end\r"
       "END Try \r"
       "BEGIN CATCH \r"
       " Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') \r"
       " SET @Ret=1 GOTO CHYBA \r"
       "END CATCH \r";
  if (has_pairing_mark) s += "UPDATYHLAVICKY: \r";
  s += "BEGIN Try \r"
       "SET @IDZam = NULL";
  return s;
}

}  // namespace work
