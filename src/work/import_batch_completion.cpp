#include "db/sql_literals.h"
#include "text/numbers.h"
#include "work/import_batch.h"

namespace work {
namespace {

// With a pairing mark the header may already exist: its filled columns are kept.
std::string_view guarded(const OrderDocument& order, std::string_view guard) {
  return order.pairing_mark ? guard : std::string_view();
}

void write_header_update(BatchText& out, const OrderDocument& order, std::string_view assignment,
                         std::string_view guard, std::string_view line_end = " ") {
  out.start_section();
  out.format("Update TabDokladyZbozi set %s where ID=@IDH %s%s", assignment, guarded(order, guard), line_end);
}

void write_extension_column(BatchText& out, const OrderDocument& order, std::string_view column,
                            std::string_view value, std::string_view guard) {
  out.start_section();
  out.format("if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r"
             "  Update TabDokladyZbozi_EXT Set %0:s=%1:s \r"
             "    where ID=@IDH %2:s \r"
             "else \r"
             "  INSERT INTO TabDokladyZbozi_EXT(ID, %0:s) \r"
             "         VALUES(@IDH, %1:s) ",
             column, value, guarded(order, guard));
}

// The model number and the GTIN, in one record.
void write_model_and_gtin(BatchText& out, const OrderDocument& order) {
  const bool has_model = order.model.has_value();
  const bool has_gtin = order.gtin.has_value();
  const std::string_view separator = has_model && has_gtin ? ", " : "";
  std::string model_update, model_literal, gtin_update, gtin_literal;
  if (has_model) {
    model_literal = db::n_quoted(*order.model);
    model_update = "_ModelNo=Case When ((_ModelNo is null)OR(_ModelNo=N'')) Then " + model_literal + " Else _ModelNo End ";
  }
  if (has_gtin) {
    gtin_literal = db::n_quoted(*order.gtin);
    gtin_update = "_GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then " + gtin_literal + " Else _GTIN End ";
  }
  out.start_section();
  out << "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r";
  out.format("  Update TabDokladyZbozi_EXT Set %s%s %s \r", model_update, separator, gtin_update);
  out << "    where ID=@IDH \r"
         "else \r";
  out.format("  INSERT INTO TabDokladyZbozi_EXT(ID, %s%s %s ) \r", has_model ? "_ModelNo" : "", separator,
             has_gtin ? "_GTIN" : "");
  out.format("         VALUES(@IDH, %s%s %s) ", model_literal, separator, gtin_literal);
}

}  // namespace

void write_header_completion(BatchText& out, const OrderDocument& order, const ImportSettings& settings) {
  write_header_update(out, order, "MistoUrceni=@CisOrg", "AND ((MistoUrceni is null)OR(MistoUrceni=N'')) ");
  write_header_update(out, order, "Vstupnicena=@VstupCenaH", "AND ((Vstupnicena is null)OR(Vstupnicena=N'')) ");
  if (order.note) {
    write_header_update(out, order, "Poznamka=" + db::n_quoted(*order.note),
                        "AND ((Poznamka is null)OR(Convert(nvarchar,Poznamka)=N'')) ", " \r");
  }
  if (order.second_note) {
    write_header_update(out, order, "Text3=" + db::n_quoted(*order.second_note),
                        "AND ((Text3 is null)OR(Convert(nvarchar,Text3)=N'')) ", " \r");
  }
  write_header_update(out, order, "StredNaklad=" + db::n_quoted(settings.warehouse),
                      "AND ((StredNaklad is null)OR(StredNaklad=N'')) ");
  write_header_update(out, order, "NavaznaObjednavka=" + db::n_quoted(order.order_system_id),
                      "AND ((NavaznaObjednavka is null)OR(NavaznaObjednavka=N'')) ");
  write_header_update(out, order, "KontaktZam=@IDZam", "AND ((KontaktZam is null)OR(KontaktZam=0)) ");
  write_header_update(out, order, "KontaktOsoba=@IDKOs", "AND ((KontaktOsoba is null)OR(KontaktOsoba=0)) ");
}

void write_extension_record(BatchText& out, const OrderDocument& order) {
  if (order.model || order.gtin) write_model_and_gtin(out, order);
  if (order.product_pieces) {
    write_extension_column(out, order, "_ModelNoPcs", text::format_real(order.header_quantity()),
                           "AND ((_ModelNoPcs is null)OR(_ModelNoPcs=0.0)) ");
  }
  if (order.product_group) {
    write_extension_column(out, order, "_ProductGrp", db::n_quoted(*order.product_group),
                           "AND ((_ProductGrp is null)OR(_ProductGrp=N'')) ");
  }
  if (order.campaign) {
    write_extension_column(out, order, "_Kampan", db::n_quoted(*order.campaign),
                           "AND ((_Kampan is null)OR(_Kampan=N'')) ");
  }
}

void write_header_completion_end(BatchText& out) {
  out.start_section();
  out << "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=4 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
