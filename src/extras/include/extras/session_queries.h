// Statements on a session that programs built on these libraries use; the program itself
// never does. Each runs on a query of its own unless given one; server errors raise
// db::DatabaseError.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "db/session.h"
#include "extras/sql_values.h"

namespace extras {

// Runs `sql` split at lines that read GO (any case, surrounding blanks); each piece is
// executed on `query` when given, else on a query of its own. The first failing piece
// raises; the pieces before it stay done.
void execute_script(db::Session& session, std::string_view sql, db::Query* query = nullptr);

// True when `table_name` has no row (satisfying `where`, when not blank). Both are put into
// the statement unquoted: callers pass trusted names only.
bool is_empty_table(db::Session& session, std::string_view table_name, std::string_view where);
// True when OBJECT_ID of `object_name` (N-quoted) is not null.
bool object_exists(db::Session& session, std::string_view object_name);
// Drops the temporary table `table_name` (unquoted; a trusted name) when it exists.
void drop_temp_table(db::Session& session, std::string_view table_name);

// An output slot of select_into: where the caller wants a column.
using SelectSlot = std::variant<long double*, Currency*, Variant*, std::int64_t*>;

// Runs `select`, fills the slots from the columns of its first row (an empty result, a
// missing column: 0, or SqlNull for a variant slot) and returns the number of rows.
int select_into(db::Session& session, std::string_view select, const std::vector<SelectSlot>& slots);

}  // namespace extras
