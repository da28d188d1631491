#include "db/sql_literals.h"
#include "work/erp_values.h"
#include "work/import_batch.h"

namespace work {

bool checks_earlier_import(const OrderDocument& order, const ImportSettings& settings) {
  return settings.one_order_per_kelmar_id && !order.pairing_mark;
}

void write_earlier_import_check(BatchText& out, const OrderDocument& order) {
  const std::string kelmar_id = db::n_quoted(order.order_system_id);
  // The header's delivery place is the one the first import created only when the document
  // asks for a new one; otherwise that import's line named none.
  const std::string_view place =
      order.delivery_place ? std::string_view("N''") : std::string_view("ISNULL(CONVERT(NVARCHAR(10),MistoUrceni),N'')");
  out.start_section();
  out << "BEGIN TRAN \r"
         "DECLARE @ResendLock INT, @ResendHeader INT, @ResendNumber NVARCHAR(15), @ResendPlace NVARCHAR(10) \r";
  // The kelmarId is compared as the column's collation compares it, without regard to case
  // and trailing blanks: the lock's name, which is compared byte by byte, is made alike.
  out.format("DECLARE @ResendResource NVARCHAR(255)=N'TabDokladyZbozi.NavaznaObjednavka=' + UPPER(RTRIM(%s)) \r",
             kelmar_id);
  out << "EXEC @ResendLock=sp_getapplock @Resource=@ResendResource, @LockMode=N'Exclusive', "
         "@LockOwner=N'Transaction' \r"
         "IF @ResendLock<0 BEGIN RAISERROR(N'Nelze ověřit, zda objednávka s tímto kelmarId už v ERP je: "
         "sp_getapplock vrátil %d', 16, 1, @ResendLock) RETURN END \r";
  out.format("SELECT TOP 1 @ResendHeader=ID, @ResendNumber=ISNULL(CisloZakazky,N''), @ResendPlace=%s "
             "FROM TabDokladyZbozi WHERE NavaznaObjednavka=%s AND DruhPohybuZbo=%s ORDER BY ID \r",
             place, kelmar_id, kOrderMovementKind);
  out.format("IF @ResendHeader IS NOT NULL BEGIN SELECT @ResendHeader AS %s, @ResendNumber, @ResendPlace RETURN END ",
             kEarlierImportColumn);
}

}  // namespace work
