#include "db/sql_literals.h"
#include "work/import_batch.h"

namespace work {
namespace {

// With a pairing mark the header may already exist: its filled columns are kept.
std::string Guard(const OrderDocument& order, std::string_view guard) {
  return db::XXX(order.puvodniExpedicniPrikaz.has_value(), guard, "");
}

std::string ExtensionColumnSection(const OrderDocument& order, std::string_view column,
                                   const std::string& value, std::string_view guard) {
  const std::string c(column);
  return "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r" +
         Format("  Update TabDokladyZbozi_EXT Set " + c + "=%0:s \r", {value}) +
         Format("    where ID=@IDH %s \r", {Guard(order, guard)}) +
         "else \r" +
         Format("  INSERT INTO TabDokladyZbozi_EXT(ID, " + c + ") \r         VALUES(@IDH, %0:s) ",
                {value});
}

}  // namespace

std::vector<std::string> HeaderCompletionSections(const OrderDocument& order,
                                                  const ImportSettings& settings) {
  std::vector<std::string> s;
  s.push_back(Format("Update TabDokladyZbozi set MistoUrceni=@CisOrg where ID=@IDH %s ",
                     {Guard(order, "AND ((MistoUrceni is null)OR(MistoUrceni=N'')) ")}));
  s.push_back(Format("Update TabDokladyZbozi set Vstupnicena=@VstupCenaH where ID=@IDH %s ",
                     {Guard(order, "AND ((Vstupnicena is null)OR(Vstupnicena=N'')) ")}));
  if (order.poznamka) {
    s.push_back(Format(
        "Update TabDokladyZbozi set Poznamka=%s where ID=@IDH %s \r",
        {db::NQuotedStr(*order.poznamka),
         Guard(order, "AND ((Poznamka is null)OR(Convert(nvarchar,Poznamka)=N'')) ")}));
  }
  if (order.poznamka4) {
    s.push_back(Format("Update TabDokladyZbozi set Text3=%s where ID=@IDH %s \r",
                       {db::NQuotedStr(*order.poznamka4),
                        Guard(order, "AND ((Text3 is null)OR(Convert(nvarchar,Text3)=N'')) ")}));
  }
  s.push_back(Format("Update TabDokladyZbozi set StredNaklad=%s where ID=@IDH %s ",
                     {db::NQuotedStr(settings.SkladO),
                      Guard(order, "AND ((StredNaklad is null)OR(StredNaklad=N'')) ")}));
  s.push_back(Format(
      "Update TabDokladyZbozi set NavaznaObjednavka=%s where ID=@IDH %s ",
      {db::NQuotedStr(order.kelmarId),
       Guard(order, "AND ((NavaznaObjednavka is null)OR(NavaznaObjednavka=N'')) ")}));
  s.push_back(Format("Update TabDokladyZbozi set KontaktZam=@IDZam where ID=@IDH %s ",
                     {Guard(order, "AND ((KontaktZam is null)OR(KontaktZam=0)) ")}));
  s.push_back(Format("Update TabDokladyZbozi set KontaktOsoba=@IDKOs where ID=@IDH %s ",
                     {Guard(order, "AND ((KontaktOsoba is null)OR(KontaktOsoba=0)) ")}));
  return s;
}

std::vector<std::string> ExtensionSections(const OrderDocument& order) {
  std::vector<std::string> s;
  const bool ModelNoOK = order.model.has_value();
  const bool GTINOK = order.gtin.has_value();
  if (ModelNoOK || GTINOK) {
    const std::string sep = GTINOK ? ", " : "";
    std::string modelOs, modelOs2, GtinOs, GtinOs2;
    if (ModelNoOK) {
      modelOs2 = db::NQuotedStr(*order.model);
      modelOs = "_ModelNo=Case When ((_ModelNo is null)OR(_ModelNo=N'')) Then " + modelOs2 +
                " Else _ModelNo End ";
    }
    if (GTINOK) {
      GtinOs2 = db::NQuotedStr(*order.gtin);
      GtinOs = "_GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then " + GtinOs2 + " Else _GTIN End ";
    }
    s.push_back(
        "if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) \r" +
        Format("  Update TabDokladyZbozi_EXT Set %s %s \r",
               {ModelNoOK ? modelOs + sep : "", GtinOs}) +
        "    where ID=@IDH \r"
        "else \r" +
        Format("  INSERT INTO TabDokladyZbozi_EXT(ID, %s %s ) \r",
               {ModelNoOK ? "_ModelNo" + sep : "", GTINOK ? "_GTIN" : ""}) +
        Format("         VALUES(@IDH, %s %s) ", {ModelNoOK ? modelOs2 + sep : "", GtinOs2}));
  }
  if (order.mnozstvi) {
    s.push_back(ExtensionColumnSection(order, "_ModelNoPcs", db::SQLrealToStr(order.dHlavMnoz()),
                                       "AND ((_ModelNoPcs is null)OR(_ModelNoPcs=0.0)) "));
  }
  if (order.skupina) {
    s.push_back(ExtensionColumnSection(order, "_ProductGrp", db::NQuotedStr(*order.skupina),
                                       "AND ((_ProductGrp is null)OR(_ProductGrp=N'')) "));
  }
  if (order.kampan) {
    s.push_back(ExtensionColumnSection(order, "_Kampan", db::NQuotedStr(*order.kampan),
                                       "AND ((_Kampan is null)OR(_Kampan=N'')) "));
  }
  return s;
}

std::string HeaderCompletionEnd() {
  return "END Try \r"
         "BEGIN CATCH \r"
         " SET @Ret=4 GOTO CHYBA \r"
         "END CATCH ";
}

}  // namespace work
