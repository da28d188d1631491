#include "db/sql_literals.h"
#include "text/numbers.h"
#include "work/import_batch.h"

namespace work {
namespace {

// With a pairing mark the header may already exist: its filled columns are kept.
std::string guarded(const OrderDocument& order, std::string_view guard) {
  return order.puvodniExpedicniPrikaz ? std::string(guard) : std::string();
}

std::string extension_column_section(const OrderDocument& order, std::string_view column,
                                   const std::string& value, std::string_view guard) {
  const std::string c(column);
  return "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r" +
         format("  Update TabDokladyZbozi_EXT Set " + c + "=%0:s \r", {value}) +
         format("    where ID=@IDH %s \r", {guarded(order, guard)}) +
         "else \r" +
         format("  INSERT INTO TabDokladyZbozi_EXT(ID, " + c + ") \r         VALUES(@IDH, %0:s) ",
                {value});
}

}  // namespace

std::vector<std::string> header_completion_sections(const OrderDocument& order,
                                                  const ImportSettings& settings) {
  std::vector<std::string> s;
  s.push_back(format("Update TabDokladyZbozi set MistoUrceni=@CisOrg where ID=@IDH %s ",
                     {guarded(order, "AND ((MistoUrceni is null)OR(MistoUrceni=N'')) ")}));
  s.push_back(format("Update TabDokladyZbozi set Vstupnicena=@VstupCenaH where ID=@IDH %s ",
                     {guarded(order, "AND ((Vstupnicena is null)OR(Vstupnicena=N'')) ")}));
  if (order.poznamka) {
    s.push_back(format(
        "Update TabDokladyZbozi set Poznamka=%s where ID=@IDH %s \r",
        {db::n_quoted(*order.poznamka),
         guarded(order, "AND ((Poznamka is null)OR(Convert(nvarchar,Poznamka)=N'')) ")}));
  }
  if (order.poznamka4) {
    s.push_back(format("Update TabDokladyZbozi set Text3=%s where ID=@IDH %s \r",
                       {db::n_quoted(*order.poznamka4),
                        guarded(order, "AND ((Text3 is null)OR(Convert(nvarchar,Text3)=N'')) ")}));
  }
  s.push_back(format("Update TabDokladyZbozi set StredNaklad=%s where ID=@IDH %s ",
                     {db::n_quoted(settings.warehouse),
                      guarded(order, "AND ((StredNaklad is null)OR(StredNaklad=N'')) ")}));
  s.push_back(format(
      "Update TabDokladyZbozi set NavaznaObjednavka=%s where ID=@IDH %s ",
      {db::n_quoted(order.kelmarId),
       guarded(order, "AND ((NavaznaObjednavka is null)OR(NavaznaObjednavka=N'')) ")}));
  s.push_back(format("Update TabDokladyZbozi set KontaktZam=@IDZam where ID=@IDH %s ",
                     {guarded(order, "AND ((KontaktZam is null)OR(KontaktZam=0)) ")}));
  s.push_back(format("Update TabDokladyZbozi set KontaktOsoba=@IDKOs where ID=@IDH %s ",
                     {guarded(order, "AND ((KontaktOsoba is null)OR(KontaktOsoba=0)) ")}));
  return s;
}

std::vector<std::string> extension_sections(const OrderDocument& order) {
  std::vector<std::string> s;
  const bool has_model = order.model.has_value();
  const bool has_gtin = order.gtin.has_value();
  if (has_model || has_gtin) {
    const std::string sep = has_gtin ? ", " : "";
    std::string model_update, model_literal, gtin_update, gtin_literal;
    if (has_model) {
      model_literal = db::n_quoted(*order.model);
      model_update =
          "_ModelNo=Case When ((_ModelNo is null)OR(_ModelNo=N'')) Then " + model_literal + " Else _ModelNo End ";
    }
    if (has_gtin) {
      gtin_literal = db::n_quoted(*order.gtin);
      gtin_update = "_GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then " + gtin_literal + " Else _GTIN End ";
    }
    s.push_back(
        "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r" +
        format("  Update TabDokladyZbozi_EXT Set %s %s \r",
               {has_model ? model_update + sep : "", gtin_update}) +
        "    where ID=@IDH \r"
        "else \r" +
        format("  INSERT INTO TabDokladyZbozi_EXT(ID, %s %s ) \r",
               {has_model ? "_ModelNo" + sep : "", has_gtin ? "_GTIN" : ""}) +
        format("         VALUES(@IDH, %s %s) ", {has_model ? model_literal + sep : "", gtin_literal}));
  }
  if (order.mnozstvi) {
    s.push_back(extension_column_section(order, "_ModelNoPcs", text::format_real(order.header_quantity()),
                                       "AND ((_ModelNoPcs is null)OR(_ModelNoPcs=0.0)) "));
  }
  if (order.skupina) {
    s.push_back(extension_column_section(order, "_ProductGrp", db::n_quoted(*order.skupina),
                                       "AND ((_ProductGrp is null)OR(_ProductGrp=N'')) "));
  }
  if (order.kampan) {
    s.push_back(extension_column_section(order, "_Kampan", db::n_quoted(*order.kampan),
                                       "AND ((_Kampan is null)OR(_Kampan=N'')) "));
  }
  return s;
}

std::string header_completion_end() {
  return "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=4 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
