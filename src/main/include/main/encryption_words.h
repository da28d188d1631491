// What an operator reads about encryption: why an encrypted connection failed and what to
// change, and what a connection got, in the words of standard error and the run log.
#pragma once

#include <string>

#include "db/database_error.h"
#include "db/session.h"

namespace app {

// One sentence for a failure of kind EncryptionFailed: what the server showed, and what to
// change in Quelvo.ini or on the server. `choice` is what the settings asked for.
std::string encryption_failure_sentence(const db::DatabaseError& failure, const db::EncryptionChoice& choice);

// The run log's word for what a connection got: "none", "login" (the login alone), "all".
std::string protection_words(db::Protection protection);

}  // namespace app
