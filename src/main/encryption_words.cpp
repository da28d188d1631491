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

}  // namespace app
