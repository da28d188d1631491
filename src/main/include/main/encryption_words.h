// What a connection got, in the run log's words. Why an encrypted connection failed is told
// with every other failure (failure_words.h).
#pragma once

#include <string>

#include "db/session.h"

namespace app {

// The run log's word for what a connection got: "none", "login" (the login alone), "all".
std::string protection_words(db::Protection protection);

}  // namespace app
