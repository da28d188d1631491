// -action check: what the actions need, looked at with the settings of Quelvo.ini and
// nothing written: one line per check, "OK;<what>;<detail>" or the error line the failure
// gives (the catalogue's where an action would give it, 999 with the words of the check
// otherwise).
#pragma once

#include <functional>

#include "db/session.h"
#include "main/result_lines.h"
#include "main/settings_keys.h"
#include "settings/settings_reader.h"

namespace app {

using Report = std::function<void(const ResultLine&)>;

// The settings file and every key, into `settings`: its line when fine, else the line of each
// problem. Whether a connection can be tried with them.
bool check_settings(settings::SettingsReader& reader, RunSettings& settings, const Report& report);

// On the open `session`: the driver, the server, the database and the login, the encryption
// the connection got (`encryption` is what the settings asked for), each view of the list
// actions, each object the import uses with the login's rights, the side table. Throws
// db::SessionOpenError when the session options fail with the first statement.
void check_server(db::Session& session, const db::EncryptionChoice& encryption, const Report& report);

}  // namespace app
