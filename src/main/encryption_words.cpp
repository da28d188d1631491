#include "main/encryption_words.h"

namespace app {

std::string protection_words(db::Protection protection) {
  switch (protection) {
    case db::Protection::None: return "none";
    case db::Protection::LoginOnly: return "login";
    case db::Protection::All: return "all";
  }
  return "none";
}

ConnectionProtection connection_protection(const db::Session& session, const db::EncryptionChoice& choice) {
  ConnectionProtection got{session.protection(), {}};
  if (session.is_open() && choice.mode != db::EncryptionMode::Optional)
    got.certificate = choice.trust_server_certificate ? "unverified" : "verified";
  return got;
}

}  // namespace app
