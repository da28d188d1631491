// What an operator reads about encryption: why an encrypted connection failed and what to
// change, and what a connection got, in the words of standard error and the run log.
#pragma once

#include <optional>
#include <string>

#include "db/database_error.h"
#include "db/session.h"

namespace app {

// One sentence for a failure of kind EncryptionFailed: what the server showed, and what to
// change in Quelvo.ini or on the server. `choice` is what the settings asked for.
std::string encryption_failure_sentence(const db::DatabaseError& failure, const db::EncryptionChoice& choice);

// The run log's word for what a connection got: "none", "login" (the login alone), "all".
std::string protection_words(db::Protection protection);

// What the open `session` got: its encryption (nothing when the server does not say) and its
// certificate in the run log's words ("verified", "unverified"; empty when none was asked
// for). `choice` is what the settings asked for. May ask the server once
// (db::Session::protection).
struct ConnectionProtection {
  std::optional<db::Protection> encryption;
  std::string certificate;
};
ConnectionProtection connection_protection(const db::Session& session, const db::EncryptionChoice& choice);

}  // namespace app
