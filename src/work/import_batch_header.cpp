#include "db/sql_literals.h"
#include "work/erp_values.h"
#include "work/import_batch.h"

namespace work {

void write_header(BatchText& out, const OrderDocument& order, const ImportSettings& settings) {
  out.start_section();
  if (order.pairing_mark) {
    out.format("Select @IDH=DZ.ID, @VstupCenaH=DZ.Vstupnicena From TabDokladyZbozi DZ Where DZ.ParovaciZnak=%s \r",
               db::n_quoted(*order.pairing_mark));
    out << "if @IDH is not null GOTO UPDATYHLAVICKY \r";
  }
  out.format("SET @KoDMeny = (Select MAX(Kod) from TabKodMen where ID=%s) \r", order.currency_id);
  // Without a currency the ERP would book the prices in its own.
  out.format("IF @KoDMeny IS NULL begin SET @Chyba=N'Měna s ID %0:s neexistuje.' SET @Ret=1 GOTO CHYBA end \r",
             order.currency_id);
  out.format("if @KoDMeny='CZK' SET @VstupCenaH=0 \r"
             "else SET @VstupCenaH=%s \r"
             "BEGIN Try \r",
             kForeignCurrencyEntryPrice);
  out.format("Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=%s,@DruhPohybu=%s,@RadaDokladu=%s,"
             "@Mena=@KoDMeny,@CisloOrg=%s \r",
             db::n_quoted(settings.warehouse), kOrderMovementKind, db::n_quoted(settings.document_series),
             order.customer);
  out << " IF (@@ERROR<>0) begin SET @Ret=1 GOTO CHYBA end\r"
         "END Try \r"
         "BEGIN CATCH \r"
         " Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') \r"
         " SET @Ret=1 GOTO CHYBA \r"
         "END CATCH \r";
  if (order.pairing_mark) out << "UPDATYHLAVICKY: \r";
  out << "BEGIN Try \r"
         "SET @IDZam = NULL";
}

}  // namespace work
