#include "work/import_batch.h"

namespace work {

void write_batch_end(BatchText& out) {
  out.start_section();
  out << "BEGIN Try \r"
         "Exec hp_VypCenOZPolozek_IDDokladu @IDDoklad=@IDH, @AktualizaceSlev=1  \r"
         " IF (@@ERROR<>0) begin SET @Ret=3 GOTO CHYBA end\r"
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=3 GOTO CHYBA \r"
         "END CATCH \r"
         // A status above 0 from the bill-of-materials import is reported as a failure: then
         // nothing of the order may stay. On success the program commits, once it has read
         // the status row (an error before it may leave the row unreadable to the client).
         "IF @Ret > 0 ROLLBACK TRAN \r"
         "IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK \r"
         "Select @Ret, @IDH, @CisloZakazky, @IDAdr \r"
         "RETURN \r"
         "CHYBA:\r"
         "  if @Ret > 0 \r"
         "    begin \r"
         "      Select @Ret, @Chyba \r"
         // Everything the batch wrote goes, and nothing else: a header found by its pairing
         // mark stays as it was. Under XACT_ABORT a caught error has doomed the transaction, so
         // nothing may write before this.
         "      IF @@TRANCOUNT > 0 ROLLBACK TRAN \r"
         "      IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK \r"
         "    end ";
}

}  // namespace work
