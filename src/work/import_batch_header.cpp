#include "db/sql_literals.h"
#include "work/import_batch.h"

namespace work {

std::string HeaderSection(const OrderDocument& order, const ImportSettings& settings) {
  std::string s;
  const bool Hla_puvodniExpedicniPrikaz_OK = order.puvodniExpedicniPrikaz.has_value();
  if (Hla_puvodniExpedicniPrikaz_OK) {
    s += Format(
        "Select @IDH=DZ.ID, @VstupCenaH=DZ.Vstupnicena From TabDokladyZbozi DZ Where "
        "DZ.ParovaciZnak=%s \r",
        {db::NQuotedStr(*order.puvodniExpedicniPrikaz)});
    s += "if @IDH is not null GOTO UPDATYHLAVICKY \r";
  }
  s += Format("SET @KoDMeny = (Select MAX(Kod) from TabKodMen where ID=%s) \r", {order.mena});
  s += "if @KoDMeny='CZK' SET @VstupCenaH=0 \r"
       "else SET @VstupCenaH=4 \r"
       "BEGIN Try \r";
  s += Format(
      "Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=%s,@DruhPohybu=9,@RadaDokladu=%s,"
      "@Mena=@KoDMeny,@CisloOrg=%s \r",
      {db::NQuotedStr(settings.SkladO), db::NQuotedStr(settings.RadaDokO), order.klient});
  s += " IF (@@ERROR<>0) begin SET @Ret=1 GOTO CHYBA end\r"
       "END Try \r"
       "BEGIN CATCH \r"
       " Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') \r"
       " SET @Ret=1 GOTO CHYBA \r"
       "END CATCH \r";
  if (Hla_puvodniExpedicniPrikaz_OK) s += "UPDATYHLAVICKY: \r";
  s += "BEGIN Try \r"
       "SET @IDZam = NULL";
  return s;
}

}  // namespace work
