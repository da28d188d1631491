#include "main/result_lines.h"

#include <gtest/gtest.h>


namespace {

using app::Result;
using app::code_of;
using app::export_line;
using app::import_line;
using app::render;

TEST(ErrorLine, BuildsEveryLineOfTheCatalogue) {
  struct Case {
    Result result;
    const char* text;
    const char* line;
  } cases[] = {
      {Result::BadTime, "", "ERROR;1;Špatně zadána hodnota parametru t"},
      {Result::XmlFileMissing, "", "ERROR;2;Soubor XML dávky nebyl nalezen"},
      {Result::BadAction, "x", "ERROR;3;Špatně zadán parametr action"},
      {Result::TimeMissing, "", "ERROR;4;Špatně zadán parametr čas t"},
      {Result::FileMissing, "", "ERROR;5;Špatně zadán parametr file pro XML dávku"},
      {Result::SettingsFileMissing, "", "ERROR;10;Nebyl nalezen soubor Quelvo.ini"},
      {Result::ServerEmpty, "", "ERROR;11;V Quelvo.ini souboru nebyl zadán název serveru"},
      {Result::DatabaseEmpty, "", "ERROR;12;V Quelvo.ini souboru nebyl zadán název databáze"},
      {Result::LoginEmpty, "", "ERROR;13;V Quelvo.ini souboru nebylo zadáno logovací jméno"},
      {Result::PasswordEmpty, "", "ERROR;14;V Quelvo.ini souboru nebylo zadáno heslo pro logování"},
      {Result::ModificationSeriesEmpty, "", "ERROR;15;V Quelvo.ini souboru nebyla zadána řada pro import zakázkových modifikací"},
      {Result::UnitOfMeasureEmpty, "", "ERROR;16;V Quelvo.ini souboru nebyla zadána MJ evidence pro založení nového finálu"},
      {Result::SettingRefused, "Password: je delší než 128 znaků",
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Password: je delší než 128 znaků"},
      {Result::ConnectUnspecified, "", "ERROR;20;Nespecifikovaná chyba připojení"},
      {Result::ConnectBadServer, "", "ERROR;21;Chybný název serveru v Quelvo.ini"},
      {Result::ConnectLoginTimeout, "", "ERROR;22;Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. Nejspíše je "
               "chybně zadáno jméno serveru v Quelvo.ini"},
      {Result::ConnectLoginRefused, "", "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini"},
      {Result::ConnectBadDatabase, "", "ERROR;24;Chybný název databáze v Quelvo.ini"},
      {Result::ExportFailed, "", "ERROR;30;Chyba v kódování výstupu"},
      {Result::ImportNothing, "", "ERROR;100;Načtení XML dávky se nezdařilo"},
      {Result::WarehouseEmpty, "", "ERROR;111;V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek"},
      {Result::DocumentSeriesEmpty, "", "ERROR;112;V Quelvo.ini souboru nebyla zadána řada dokladu pro ukládání objednávek"},
      {Result::HeaderInsertFailed, "x;y", "ERROR;121;Chyba při insertování hlavičky objednávky, x;y"},
      {Result::LineInsertFailed, "a\r\nb", "ERROR;122;Chyba při insertování položky objednávky, a\r\nb"},
      {Result::PriceCalculationFailed, "dropped", "ERROR;123;Chyba při výpočtu cen na dokladu objednávky"},
      {Result::HeaderUpdateFailed, "dropped", "ERROR;124;Chyba při update hlavičky objednávky"},
      {Result::OrganisationSaveFailed, "dropped", "ERROR;125;Chyba při ukládání nové organizace"},
      {Result::LineUpdateFailed, "dropped", "ERROR;126;Chyba při update položky objednávky"},
      {Result::DocumentRefused, " modelové číslo není vyplněno.", "ERROR;130; modelové číslo není vyplněno."},
      {Result::OtherError, "a;b\r\nc", "ERROR;999;a,b, c"},
      {Result::HeaderInsertFailed, "", "ERROR;121;Chyba při insertování hlavičky objednávky, "},
  };
  for (const auto& c : cases) EXPECT_EQ(render({c.result, c.text}), c.line) << code_of(c.result);
}

TEST(OkLine, PrefixesTheStatusUnchanged) {
  EXPECT_EQ(render({Result::Ok, ""}), "OK;");
  EXPECT_EQ(render({Result::Ok, "1234;Z0001;"}), "OK;1234;Z0001;");
}

TEST(ImportLine, MapsEveryOutcomeToOneLine) {
  using Kind = work::ImportOutcome::Kind;
  auto created = [](std::int64_t id, std::string number, std::string place) {
    work::ImportOutcome o;
    o.kind = Kind::Created;
    o.header_id = id;
    o.order_number = std::move(number);
    o.place_id = std::move(place);
    return o;
  };
  auto unknown = [&](std::string number, std::string kelmar_id, std::string pairing_mark) {
    work::ImportOutcome o = created(12, std::move(number), "");
    o.kind = Kind::CommitUnknown;
    o.kelmar_id = std::move(kelmar_id);
    o.pairing_mark = std::move(pairing_mark);
    return o;
  };
  auto with = [](Kind kind, std::string message, std::int64_t step = 0) {
    work::ImportOutcome o;
    o.kind = kind;
    o.message = std::move(message);
    o.failed_step = step;
    return o;
  };
  auto earlier = [&](std::int64_t id, std::string number, std::string place) {
    work::ImportOutcome o = created(id, std::move(number), std::move(place));
    o.kind = Kind::AlreadyImported;
    return o;
  };
  const std::pair<work::ImportOutcome, std::string> cases[] = {
      {created(1234, "Z0001", ""), "OK;1234;Z0001;"},
      // Sent again: the first import's line.
      {earlier(4, "100/00003", ""), "OK;4;100/00003;"},
      {earlier(4, "100/00003", "202"), "OK;4;100/00003;202;"},
      {created(1234, "", ""), "OK;1234;;"},
      {created(1234, "", "57"), "OK;1234;;57;"},
      {with(Kind::Failed, "Invalid column name 'x'."), "ERROR;999; Invalid column name 'x'."},
      {with(Kind::Failed, "a;b\r\nc"), "ERROR;999; a,b, c"},
      {with(Kind::BatchFailed, "Chyba SQL číslo: x;y", 1),
       "ERROR;121;Chyba při insertování hlavičky objednávky, Chyba SQL číslo: x;y"},
      {with(Kind::BatchFailed, "Chyba SQL číslo: m", 2),
       "ERROR;122;Chyba při insertování položky objednávky, Chyba SQL číslo: m"},
      {with(Kind::BatchFailed, "", 2), "ERROR;122;Chyba při insertování položky objednávky, "},
      {with(Kind::BatchFailed, "", 3), "ERROR;123;Chyba při výpočtu cen na dokladu objednávky"},
      {with(Kind::BatchFailed, "whatever", 5), "ERROR;125;Chyba při ukládání nové organizace"},
      {with(Kind::BatchFailed, "no such step", 17), "ERROR;999;no such step"},
      {with(Kind::DocumentRefused, "V XML dávce chybí udaj: \"hlavicka\""),
       "ERROR;130; V XML dávce chybí udaj: \"hlavicka\""},
      {with(Kind::DocumentRefused, "modelové číslo není vyplněno."), "ERROR;130; modelové číslo není vyplněno."},
      // The order's names come from the document and the ERP: made line-safe. Its number is
      // only the one it would have had.
      {unknown("100/00003", "KLM;1\r\n", ""),
       "ERROR;140;Výsledek importu není znám: spojení se serverem se přerušilo při potvrzení objednávky a "
       "nepodařilo se ověřit, zda byla uložena. Před opětovným odesláním ji vyhledejte v ERP: kelmarId KLM,1,  "
       "(sloupec TabDokladyZbozi.NavaznaObjednavka), doklad ID 12. Číslo 100/00003 by měla, jen pokud byla "
       "uložena, jinak ho může dostat jiná objednávka"},
      {unknown("", "KLM-1", "EXP-7"),
       "ERROR;140;Výsledek importu není znám: spojení se serverem se přerušilo při potvrzení objednávky a "
       "nepodařilo se ověřit, zda byla uložena. Před opětovným odesláním ji vyhledejte v ERP: párovací znak EXP-7 "
       "(sloupec TabDokladyZbozi.ParovaciZnak), kelmarId KLM-1 (sloupec TabDokladyZbozi.NavaznaObjednavka), "
       "doklad ID 12"},
  };
  for (const auto& [outcome, line] : cases) EXPECT_EQ(render(import_line(outcome)), line) << line;
}

// A trial's line names no row that its rollback took back: never a document ID in its second
// field, where a caller reads an import's.
TEST(TrialLine, SaysWhatTheImportWouldHaveDoneWithoutItsIdentifiers) {
  using Kind = work::ImportOutcome::Kind;
  auto outcome = [](Kind kind, std::string place, std::string message = "", std::int64_t step = 0) {
    work::ImportOutcome o;
    o.kind = kind;
    o.header_id = 4;
    o.order_number = "100/00003";
    o.place_id = std::move(place);
    o.message = std::move(message);
    o.failed_step = step;
    return o;
  };
  const std::pair<work::ImportOutcome, std::string> cases[] = {
      {outcome(Kind::Created, ""), "OK;check-order;Objednávku lze importovat; nic nebylo zapsáno"},
      {outcome(Kind::Created, "202"),
       "OK;check-order;Objednávku lze importovat i s novým místem dodání; nic nebylo zapsáno"},
      // Those rows stand in the ERP.
      {outcome(Kind::AlreadyImported, "202"),
       "OK;check-order;Objednávka s tímto kelmarId už v ERP je (doklad ID 4, číslo 100/00003), import by ji znovu "
       "nezaložil; nic nebylo zapsáno"},
      {outcome(Kind::BatchFailed, "", "Chyba SQL číslo: m", 2),
       "ERROR;122;Chyba při insertování položky objednávky, Chyba SQL číslo: m"},
      {outcome(Kind::Failed, "", "Unexpected EOF from the server"), "ERROR;999; Unexpected EOF from the server"},
  };
  for (const auto& [o, line] : cases) EXPECT_EQ(render(app::trial_line(o)), line) << line;
}

TEST(ExportLine, SaysNothingAfterACompleteExport) {
  using Kind = work::ExportOutcome::Kind;
  EXPECT_EQ(export_line({Kind::Done}, "V"), std::nullopt);
  EXPECT_EQ(render(*export_line({Kind::Failed}, "V")), "ERROR;30;Chyba v kódování výstupu");
  EXPECT_EQ(render(*export_line({Kind::ViewMissing}, "hvw_X")), "ERROR;999;Nebyl nalezen přehled: hvw_X");
}

// From what the drivers report (the classification's own cases: tests/db/odbc) to the line.
TEST(ConnectionFailureLine, EachReportGivesItsLine) {
  const odbc::DiagRecord unable{"08001", 0, "Unable to connect to data source"};
  const struct {
    const char* condition;
    db::DatabaseError failure;
    const char* line;
  } cases[] = {
      {"no message", db::DatabaseError("", {}), "ERROR;20;Nespecifikovaná chyba připojení"},
      {"port closed",
       db::DatabaseError("Unable to connect",
                         {{"08S01", 20009, "Unable to connect: Adaptive Server is unavailable or does not exist"}, unable}),
       "ERROR;21;Chybný název serveru v Quelvo.ini"},
      {"not a server name", db::DatabaseError("Not a server name: h,x", odbc::Cause::ServerNameInvalid),
       "ERROR;21;Chybný název serveru v Quelvo.ini"},
      {"silent server", db::DatabaseError("Timeout expired", {{"HYT00", 0, "Timeout expired"}, unable}),
       "ERROR;22;Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. Nejspíše je chybně zadáno "
       "jméno serveru v Quelvo.ini"},
      {"wrong password", db::DatabaseError("Login failed", {{"28000", 18456, "Login failed for user 'q'."}}),
       "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini"},
      {"unknown database",
       db::DatabaseError("Cannot open database", {{"42000", 4060, "Cannot open database \"X\"."}, unable}),
       "ERROR;24;Chybný název databáze v Quelvo.ini"},
      // Lost after the server answered: no bad server name, the driver's words say what.
      {"dropped", db::DatabaseError("Unexpected EOF; from the server", {unable, {"01000", 20017, "Unexpected EOF"}}),
       "ERROR;999;Unexpected EOF, from the server"},
      {"driver missing", db::DatabaseError("Can't open lib 'x'", {{"01000", 0, "Can't open lib 'x' : file not found"}}),
       "ERROR;999;Na lokálním počítači není nainstalován SQL Server Native Client.,(Can't open lib 'x'. Ovladac in "
       "Quelvo.ini names the driver to use)"},
      {"password the driver cannot take", db::DatabaseError::refusing("no }", db::ConnectValue::Password),
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Password: ovladač ODBC v ní nepřijme znak }"},
      {"driver name the driver manager cannot take", db::DatabaseError::refusing("no }", db::ConnectValue::Driver),
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Ovladac: ovladač ODBC v ní nepřijme znak }"},
      {"user the driver cannot take", db::DatabaseError::refusing("no }", db::ConnectValue::User),
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Login: ovladač ODBC v ní nepřijme znak }"},
      {"encryption the driver cannot do", db::DatabaseError::refusing("no TDS 8", db::ConnectValue::Encryption),
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Sifrovani: ovladač ODBC tuto volbu neumí"},
      {"CA file the driver cannot take", db::DatabaseError::refusing("store only", db::ConnectValue::CaFile),
       "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče CertifikatCA: ovladač ODBC tuto volbu neumí"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(app::connection_failure_line(c.failure)), c.line) << c.condition;
}

// An encrypted connection that failed gives code 25 and why, in one line per cause.
TEST(ConnectionFailureLine, EachEncryptionFailureGivesItsReason) {
  const db::DatabaseError adaptive("Adaptive Server connection failed", {{"01000", 20002, "Adaptive Server connection failed"}});
  const std::string start = "ERROR;25;Šifrované spojení se serverem nelze navázat: ";
  const struct {
    db::Cause cause;
    const char* reason;
  } cases[] = {
      {db::Cause::EncryptionNotOffered, "server šifrování nenabízí"},
      {db::Cause::StrictRequired, "server přijímá jen striktní šifrování (TDS 8)"},
      {db::Cause::CertificateNotTrusted, "certifikát serveru není důvěryhodný"},
      {db::Cause::CertificateExpired, "certifikát serveru vypršel"},
      {db::Cause::CertificateNotYetValid, "certifikát serveru ještě neplatí"},
      {db::Cause::CertificateForAnotherName, "certifikát serveru je vystaven na jiný název"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(app::connection_failure_line(adaptive.with_encryption_failure(c.cause, std::nullopt))),
              start + c.reason);
  }
}

}  // namespace
