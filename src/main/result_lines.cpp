#include "main/result_lines.h"

#include <array>
#include <string_view>

#include "db/erp_objects.h"
#include "main/action.h"
#include "main/settings_keys.h"
#include "text/line_text.h"

namespace app {

namespace {

// What follows the catalogue text on the line.
enum class Detail { None, Raw, LineSafe };

struct CatalogueEntry {
  Result result;
  int code;
  std::string_view text;
  Detail detail;
};

constexpr std::array<CatalogueEntry, 33> kCatalogue{{
    {Result::Ok, 0, {}, Detail::Raw},
    {Result::BadTime, 1, "Špatně zadána hodnota parametru t", Detail::None},
    {Result::XmlFileMissing, 2, "Soubor XML dávky nebyl nalezen", Detail::None},
    {Result::BadAction, 3, "Špatně zadán parametr action", Detail::None},
    {Result::TimeMissing, 4, "Špatně zadán parametr čas t", Detail::None},
    {Result::FileMissing, 5, "Špatně zadán parametr file pro XML dávku", Detail::None},
    {Result::SettingsFileMissing, 10, "Nebyl nalezen soubor Quelvo.ini", Detail::None},
    {Result::ServerEmpty, 11, "V Quelvo.ini souboru nebyl zadán název serveru", Detail::None},
    {Result::DatabaseEmpty, 12, "V Quelvo.ini souboru nebyl zadán název databáze", Detail::None},
    {Result::LoginEmpty, 13, "V Quelvo.ini souboru nebylo zadáno logovací jméno", Detail::None},
    {Result::PasswordEmpty, 14, "V Quelvo.ini souboru nebylo zadáno heslo pro logování", Detail::None},
    {Result::ModificationSeriesEmpty, 15,
     "V Quelvo.ini souboru nebyla zadána řada pro import zakázkových modifikací", Detail::None},
    {Result::UnitOfMeasureEmpty, 16,
     "V Quelvo.ini souboru nebyla zadána MJ evidence pro založení nového finálu", Detail::None},
    // The detail names the key and says why: "Password: je delší než 128 znaků".
    {Result::SettingRefused, 17, "V Quelvo.ini souboru nelze použít hodnotu klíče ", Detail::LineSafe},
    {Result::ConnectUnspecified, 20, "Nespecifikovaná chyba připojení", Detail::None},
    {Result::ConnectBadServer, 21, "Chybný název serveru v Quelvo.ini", Detail::None},
    {Result::ConnectLoginTimeout, 22,
     "Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. "
     "Nejspíše je chybně zadáno jméno serveru v Quelvo.ini",
     Detail::None},
    {Result::ConnectLoginRefused, 23, "Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini", Detail::None},
    {Result::ConnectBadDatabase, 24, "Chybný název databáze v Quelvo.ini", Detail::None},
    // The detail says why: "certifikát serveru vypršel".
    {Result::ConnectEncryptionFailed, 25, "Šifrované spojení se serverem nelze navázat: ", Detail::LineSafe},
    {Result::ExportFailed, 30, "Chyba v kódování výstupu", Detail::None},
    {Result::ImportNothing, 100, "Načtení XML dávky se nezdařilo", Detail::None},
    {Result::WarehouseEmpty, 111, "V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek", Detail::None},
    {Result::DocumentSeriesEmpty, 112, "V Quelvo.ini souboru nebyla zadána řada dokladu pro ukládání objednávek",
     Detail::None},
    {Result::HeaderInsertFailed, 121, "Chyba při insertování hlavičky objednávky, ", Detail::Raw},
    {Result::LineInsertFailed, 122, "Chyba při insertování položky objednávky, ", Detail::Raw},
    {Result::PriceCalculationFailed, 123, "Chyba při výpočtu cen na dokladu objednávky", Detail::None},
    {Result::HeaderUpdateFailed, 124, "Chyba při update hlavičky objednávky", Detail::None},
    {Result::OrganisationSaveFailed, 125, "Chyba při ukládání nové organizace", Detail::None},
    {Result::LineUpdateFailed, 126, "Chyba při update položky objednávky", Detail::None},
    {Result::DocumentRefused, 130, {}, Detail::LineSafe},
    {Result::CommitUnknown, 140,
     "Výsledek importu není znám: spojení se serverem se přerušilo při potvrzení objednávky a nepodařilo se "
     "ověřit, zda byla uložena. Před opětovným odesláním ji vyhledejte v ERP: ",
     Detail::LineSafe},
    {Result::OtherError, 999, {}, Detail::LineSafe},
}};

const CatalogueEntry& entry(Result result) {
  for (const CatalogueEntry& e : kCatalogue)
    if (e.result == result) return e;
  return kCatalogue.back();
}

// The import batch's failing steps, by @Ret.
constexpr std::array<Result, 6> kBatchSteps{Result::HeaderInsertFailed,    Result::LineInsertFailed,
                                            Result::PriceCalculationFailed, Result::HeaderUpdateFailed,
                                            Result::OrganisationSaveFailed, Result::LineUpdateFailed};

}  // namespace

int code_of(Result result) { return entry(result).code; }

std::string render(const ResultLine& line) {
  const CatalogueEntry& e = entry(line.result);
  std::string out = line.result == Result::Ok ? "OK;" : "ERROR;" + std::to_string(e.code) + ";";
  out += e.text;
  if (e.detail == Detail::Raw) out += line.detail;
  if (e.detail == Detail::LineSafe) out += text::line_safe(line.detail);
  return out;
}

namespace {

// Why an encrypted connection failed, in the line's words; standard error and the run log
// say what to do (failure_words.h).
std::string encryption_failure_words(db::Cause cause) {
  switch (cause) {
    case db::Cause::EncryptionNotOffered: return "server šifrování nenabízí";
    case db::Cause::StrictRequired: return "server přijímá jen striktní šifrování (TDS 8)";
    case db::Cause::CertificateNotTrusted: return "certifikát serveru není důvěryhodný";
    case db::Cause::CertificateExpired: return "certifikát serveru vypršel";
    case db::Cause::CertificateNotYetValid: return "certifikát serveru ještě neplatí";
    case db::Cause::CertificateForAnotherName: return "certifikát serveru je vystaven na jiný název";
    default: break;
  }
  return "šifrování selhalo";
}

}  // namespace

ResultLine connection_failure_line(const db::DatabaseError& failure) {
  const std::string message = failure.what();
  switch (failure.kind()) {
    case db::ErrorKind::ServerUnreachable: return {Result::ConnectBadServer, {}};
    case db::ErrorKind::Timeout: return {Result::ConnectLoginTimeout, {}};
    case db::ErrorKind::LoginRefused: return {Result::ConnectLoginRefused, {}};
    case db::ErrorKind::DatabaseUnavailable: return {Result::ConnectBadDatabase, {}};
    case db::ErrorKind::EncryptionFailed:
      return {Result::ConnectEncryptionFailed, encryption_failure_words(failure.cause())};
    case db::ErrorKind::DriverMissing:
      return {Result::OtherError, "Na lokálním počítači není nainstalován SQL Server Native Client.\r(" + message +
                                      ". " + std::string(kKeyDriver) + " in Quelvo.ini names the driver to use)"};
    case db::ErrorKind::ValueRefused:
      if (const SettingKey* key = setting_key_of(failure.refused_value())) {
        // The encryption keys are refused for what the driver cannot do, the others for a
        // "}" it cannot read; standard error and the run log say more.
        const bool encryption = key->connect_value == db::ConnectValue::Encryption ||
                                key->connect_value == db::ConnectValue::CaFile ||
                                key->connect_value == db::ConnectValue::CertificateName ||
                                key->connect_value == db::ConnectValue::TrustCertificate;
        return {Result::SettingRefused,
                std::string(key->name) + (encryption ? ": ovladač ODBC tuto volbu neumí" : ": ovladač ODBC v ní nepřijme znak }")};
      }
      break;
    case db::ErrorKind::ConnectionLost:
    case db::ErrorKind::Other: break;
  }
  if (message.empty()) return {Result::ConnectUnspecified, {}};
  return {Result::OtherError, message};
}

std::optional<ResultLine> export_line(const work::ExportOutcome& outcome, std::string_view view) {
  switch (outcome.kind) {
    case work::ExportOutcome::Kind::Done: return std::nullopt;
    case work::ExportOutcome::Kind::ViewMissing:
      return ResultLine{Result::OtherError, "Nebyl nalezen přehled: " + std::string(view)};
    case work::ExportOutcome::Kind::Failed: break;
  }
  return ResultLine{Result::ExportFailed, {}};
}

ResultLine import_line(const work::ImportOutcome& outcome) {
  using Kind = work::ImportOutcome::Kind;
  switch (outcome.kind) {
    // The line the first import gave, as far as the ERP keeps it.
    case Kind::AlreadyImported:
    case Kind::Created: {
      std::string status = std::to_string(outcome.header_id) + ";" + outcome.order_number + ";";
      if (!outcome.place_id.empty()) status += outcome.place_id + ";";
      return {Result::Ok, status};
    }
    case Kind::BatchFailed:
      if (outcome.failed_step >= 1 && outcome.failed_step <= 6)
        return {kBatchSteps[static_cast<std::size_t>(outcome.failed_step - 1)], outcome.message};
      return {Result::OtherError, outcome.message};
    // The calling systems know these two lines with a blank before the message.
    case Kind::DocumentRefused: return {Result::DocumentRefused, " " + outcome.message};
    case Kind::CommitUnknown: {
      // What names the order for certain: the order system's ID and the pairing mark in the
      // columns they are written to, and the header's ID, which SQL Server never hands out
      // again. Its number is only the one it would have had: after a rollback the next order
      // gets it.
      const std::string headers(db::kTableOrderHeaders);
      std::string order;
      if (!outcome.pairing_mark.empty())
        order += "párovací znak " + outcome.pairing_mark + " (sloupec " + headers + "." +
                 std::string(db::kColumnPairingMark) + "), ";
      order += "kelmarId " + outcome.kelmar_id + " (sloupec " + headers + "." +
               std::string(db::kColumnOrderSystemId) + "), doklad ID " + std::to_string(outcome.header_id);
      if (!outcome.order_number.empty())
        order += ". Číslo " + outcome.order_number +
                 " by měla, jen pokud byla uložena, jinak ho může dostat jiná objednávka";
      return {Result::CommitUnknown, order};
    }
    case Kind::Failed: break;
  }
  // A wait the settings bound says which it was; the import was rolled back.
  if (outcome.cause == db::Cause::LockTimeout)
    return {Result::OtherError, " Import nebyl proveden: zámek jiné relace se čekal déle, než dovoluje " +
                                    std::string(kKeyLockTimeout) + " (" + outcome.message + ")"};
  if (outcome.cause == db::Cause::ReplyTimeout)
    return {Result::OtherError, " Import nebyl proveden: odpověď serveru nepřišla v čase, který dává " +
                                    std::string(kKeyReplyTimeout) + " (" + outcome.message + ")"};
  return {Result::OtherError, " " + outcome.message};
}

ResultLine trial_line(const work::ImportOutcome& outcome) {
  using Kind = work::ImportOutcome::Kind;
  // The second field, where an import's line has a document ID, is the action's name.
  const std::string action(name_of(Action::CheckOrder));
  const std::string nothing_written = "; nic nebylo zapsáno";
  switch (outcome.kind) {
    case Kind::Created:
      return {Result::Ok, action + ";Objednávku lze importovat" +
                              (outcome.place_id.empty() ? "" : " i s novým místem dodání") + nothing_written};
    // That order's rows stand in the ERP: their identifiers may be named.
    case Kind::AlreadyImported: {
      std::string order = "doklad ID " + std::to_string(outcome.header_id);
      if (!outcome.order_number.empty()) order += ", číslo " + outcome.order_number;
      return {Result::Ok, action + ";Objednávka s tímto kelmarId už v ERP je (" + order +
                              "), import by ji znovu nezaložil" + nothing_written};
    }
    default: return import_line(outcome);
  }
}

}  // namespace app
