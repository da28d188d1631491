#include "db/sql_literals.h"
#include "work/import_batch.h"

namespace work {

std::string delivery_place_section(const OrderDocument& order) {
  if (order.doruceni_id) return format("SET @CisOrg=%s ", {*order.doruceni_id});
  const NewDeliveryPlace& p = order.new_place;
  // Two imports must never take the same number: MAX+1 and the insert are serialised until
  // the new organisation is committed.
  return transaction_lock("TabCisOrg.CisloOrg") +
         "Select @CisOrg=(MAX(CisloOrg)+1) from TabCisOrg \r" +
         format("Select @ISOKodZ = ISOKod from TabZeme where ID=%s\r", {p.zeme}) +
         "BEGIN Try \r"
         "INSERT INTO TabCisOrg(CisloOrg, NadrizenaOrg, Nazev, Ulice, PSC, Misto, IdZeme ) \r" +
         format("  VALUES(@CisOrg,%s,%s,%s,%s,%s,@ISOKodZ) \r",
                {order.klient, db::n_quoted(p.nazev), db::n_quoted(p.ulice),
                 db::n_quoted(p.psc), db::n_quoted(p.mesto)}) +
         "SET @IDOrganizace=SCOPE_IDENTITY() \r"
         "SET @IDAdr=CONVERT(NVARCHAR,@CisOrg)\r"
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=5 GOTO CHYBA \r"
         "END CATCH ";
}

std::string contact_person_section(const OrderDocument& order) {
  return "BEGIN Try \r" +
         (order.contact_person
              ? format(" Select @IDKOs = K.ID From TabCisKOs K where K.Cislo = %s \r", {*order.contact_person})
              : std::string(" SET @IDKOs = null \r")) +
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=4 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
