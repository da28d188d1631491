// The words an operator reads, on standard error and in the run log, beside a result line
// that keeps the catalogue's code and text: one plain sentence per failure, saying what
// happened and what to check. One table (failure_words.cpp) holds every sentence, and the
// operator's manual's table of failures shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database_error.h"
#include "db/session.h"

namespace app {

// What the run knows that a database failure does not carry.
struct FailureContext {
  std::string login;
  std::string database;
  const db::Driver* driver = nullptr;  // the driver tried; none when none was found
  int reply_seconds = 0;               // the reply limit set; 0: none
  int lock_seconds = -1;               // the lock time-out set; -1: none
  db::EncryptionChoice encryption{};   // what the settings asked for
};

// The sentence for a failure of the database or of the connection to it, e.g. "nothing
// listens at erp-sql:1433 (the connection was refused): check the host and port in Server,
// and that SQL Server runs there and takes TCP connections".
std::string failure_words(const db::DatabaseError& failure, const FailureContext& context);

// A cause and its sentence as the table holds it, with its placeholders ({host}, {port},
// ...) not filled in: what the operator's manual shows.
struct CauseWords {
  db::Cause cause;
  std::string_view words;
};
const std::vector<CauseWords>& every_cause_words();

}  // namespace app
