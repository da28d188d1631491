#include "main/setup_check.h"

#include <optional>

#include "main/action.h"
#include "main/encryption_words.h"
#include "main/run_settings.h"
#include "platform/files.h"
#include "work/setup_check.h"

namespace app {

namespace {

ResultLine ok(std::string_view what, std::string_view detail) {
  return {Result::Ok, std::string(what) + ";" + std::string(detail)};
}

ResultLine failed(std::string text) { return {Result::OtherError, std::move(text)}; }

// "SELECT, INSERT" for the flags of `rights`.
std::string right_names(unsigned rights) {
  std::string names;
  for (std::size_t i = 0; i < db::kRightNames.size(); ++i)
    if (rights & (1u << i)) names += (names.empty() ? "" : ", ") + std::string(db::kRightNames[i]);
  return names;
}

// What the connection got, in the run log's words, and what crosses the network in clear.
ResultLine encryption_line(const db::Session& session, const db::EncryptionChoice& choice) {
  const ConnectionProtection got = connection_protection(session, choice);
  std::string detail = "not known: the server did not answer a look at it";
  if (got.encryption) {
    detail = protection_words(*got.encryption);
    switch (*got.encryption) {
      case db::Protection::None: detail += ", the password and all the rest in clear"; break;
      case db::Protection::LoginOnly: detail += " alone, the statements and rows in clear"; break;
      case db::Protection::All: break;
    }
  }
  if (!got.certificate.empty()) detail += ", certificate " + got.certificate;
  return ok("encryption", detail);
}

// Reads the columns of a view that exists.
ResultLine view_line(db::Session& session, std::string_view view, bool exists) {
  // The line the export of the view gives.
  if (!exists) return failed("Nebyl nalezen přehled: " + std::string(view));
  const work::ViewState state = work::check_view(session, view);
  if (!state.readable) return failed("Přehled " + std::string(view) + " nelze číst: " + state.error);
  return ok("view " + std::string(view), std::to_string(state.columns) + " columns");
}

ResultLine object_line(const work::ObjectState& state, const std::string& login) {
  const db::ImportObject& o = *state.object;
  const bool table = o.kind == db::ImportObject::Kind::Table;
  const std::string name(o.name);
  if (!state.exists) return failed((table ? "Nebyla nalezena tabulka: " : "Nebyla nalezena procedura: ") + name);
  if (state.missing_rights != 0)
    return failed("Login " + login + " nemá právo " + right_names(state.missing_rights) +
                  (table ? " k tabulce " : " k proceduře ") + name);
  return ok((table ? "table " : "procedure ") + name, right_names(o.rights));
}

ResultLine side_table_line(const work::SideTableState& side, const std::string& login) {
  const std::string what = "side table " + std::string(db::kSideTable);
  const std::string name(db::kSideTable);
  if (!side.exists) {
    if (side.may_create) return ok(what, "missing, may be created (CREATE TABLE, ALTER on schema dbo)");
    return failed("Tabulka " + name + " neexistuje a login " + login +
                  " ji nesmí vytvořit (potřebuje právo CREATE TABLE k databázi a ALTER ke schématu dbo)");
  }
  if (side.missing_rights != 0)
    return failed("Login " + login + " nemá právo " + right_names(side.missing_rights) + " k tabulce " + name);
  if (!side.lacks_columns) return ok(what, right_names(db::kSideTableRights));
  if (side.may_alter) return ok(what, right_names(db::kSideTableRights) + ", columns to be added (ALTER)");
  return failed("Tabulce " + name + " chybí sloupce, které import doplňuje, a login " + login +
                " nemá právo ALTER k ní");
}

}  // namespace

bool check_settings(settings::SettingsReader& reader, RunSettings& settings, const Report& report) {
  if (!platform::file_exists(reader.file())) {
    report({Result::SettingsFileMissing, {}});
    return false;
  }
  const SettingsCheck check = check_run_settings(reader, settings);
  if (check.problems.empty()) report(ok("settings", platform::utf8_from_path(reader.file())));
  for (const ResultLine& line : check.problems) report(line);
  return check.can_connect;
}

void check_server(db::Session& session, const db::EncryptionChoice& encryption, const Report& report) {
  if (const db::Driver* driver = session.driver()) report(ok("driver", driver->label()));
  const std::vector<std::string_view> views = exported_views();
  std::optional<work::DatabaseState> state;
  try {
    state = work::check_database(session, views);
  } catch (const db::SessionOpenError&) {
    throw;
  } catch (const db::DatabaseError& e) {
    report(failed(e.what()));
  }
  if (state) {
    const work::ServerIdentity& id = state->identity;
    report(ok("server", id.server + ", " + id.version + ", " + id.edition));
    report(ok("database", id.database + ", login " + id.login));
  }
  report(encryption_line(session, encryption));
  if (!state) return;
  for (std::size_t i = 0; i < views.size(); ++i) report(view_line(session, views[i], state->views[i]));
  for (const work::ObjectState& object : state->objects) report(object_line(object, state->identity.login));
  report(side_table_line(state->side_table, state->identity.login));
}

}  // namespace app
