#include "db/sql_literals.h"
#include "work/import_batch.h"

namespace work {

void write_delivery_place(BatchText& out, const OrderDocument& order) {
  out.start_section();
  if (order.delivery_place) {
    out.format("SET @CisOrg=%s ", *order.delivery_place);
    return;
  }
  const NewDeliveryPlace& p = order.new_place;
  // Two imports must never take the same number: MAX+1 and the insert are serialised until
  // the new organisation is committed.
  write_transaction_lock(out, "TabCisOrg.CisloOrg");
  out << "Select @CisOrg=(MAX(CisloOrg)+1) from TabCisOrg \r";
  out.format("Select @ISOKodZ = ISOKod from TabZeme where ID=%s\r", p.country_id);
  out << "BEGIN Try \r"
         "INSERT INTO TabCisOrg(CisloOrg, NadrizenaOrg, Nazev, Ulice, PSC, Misto, IdZeme ) \r";
  out.format("  VALUES(@CisOrg,%s,%s,%s,%s,%s,@ISOKodZ) \r", order.customer, db::n_quoted(p.name),
             db::n_quoted(p.street), db::n_quoted(p.postcode), db::n_quoted(p.town));
  out << "SET @IDOrganizace=SCOPE_IDENTITY() \r"
         "SET @IDAdr=CONVERT(NVARCHAR,@CisOrg)\r"
         "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=5 GOTO CHYBA \r"
         "END CATCH ";
}

void write_contact_person(BatchText& out, const OrderDocument& order) {
  out.start_section();
  out << "BEGIN Try \r";
  if (order.contact_person)
    out.format(" Select @IDKOs = K.ID From TabCisKOs K where K.Cislo = %s \r", *order.contact_person);
  else
    out << " SET @IDKOs = null \r";
  out << "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=4 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
