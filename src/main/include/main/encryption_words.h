// What a connection got, in the run log's words. Why an encrypted connection failed is told
// with every other failure (failure_words.h).
#pragma once

#include <optional>
#include <string>

#include "db/session.h"

namespace app {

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
