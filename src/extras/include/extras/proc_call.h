// Stored-procedure calls, for programs built on these libraries (the program itself calls
// none), and the T-SQL literals of their values. A call writes one EXEC statement with every
// value as a literal; nothing is bound through the driver.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "extras/sql_values.h"
#include "text/date_time.h"

namespace extras {

// A date and time inside a ProcVariant (DateTime alone would read as a double).
struct VariantDateTime {
  text::DateTime value = 0;
};

// A value whose type is known only at run time. std::monostate: unassigned.
//  - signed integers of every width and unsigned up to 32 bits: std::int64_t
//  - the unsigned 64-bit integer, texts, and anything else: written by their text form
using ProcVariant = std::variant<std::monostate, SqlNull, std::int64_t, std::uint64_t, double, bool,
                                 VariantDateTime, std::string>;

// One value of a call, by its tag: 32-bit integer, 64-bit integer, Boolean, extended
// float, text, variant.
using ProcValue = std::variant<std::int32_t, std::int64_t, bool, long double, std::string, ProcVariant>;

// The literal of `v`: integers in decimal, Boolean 1/0, floats by format_real, texts
// N-quoted; a variant NULL or unassigned is NULL, its date-time 'yyyymmdd hh:nn:ss.zzz'.
std::string proc_literal(const ProcValue& v);

// "EXEC @ret=<proc> " (or "EXEC <proc> " when `with_return_status` is false) followed by
// the values, ", "-separated, each after "<name>=" when `names` has a non-blank entry for it.
std::string proc_statement(std::string_view proc_name, const std::vector<std::string>& names,
                          const std::vector<ProcValue>& values, bool with_return_status);

}  // namespace extras

namespace db {
class Query;
class Session;
}  // namespace db

namespace extras {

// Calls `proc_name` with `values` by position. Without `query` the result is the
// procedure's return status (or the first column of its own first result set, when it
// returns rows); with it, the statement runs through execute_script (session_queries.h) on that query
// and the result is -1000. Server errors raise DatabaseError.
int exec_proc(db::Session& session, std::string_view proc_name, const std::vector<ProcValue>& values,
              db::Query* query = nullptr);
// Names by position; a value without a (non-blank) name is positional. Names carry their "@".
int exec_proc_named(db::Session& session, std::string_view proc_name, const std::vector<std::string>& names,
                    const std::vector<ProcValue>& values, db::Query* query = nullptr);
// Alternating name, value, ...; a last entry without partner is ignored.
int exec_proc_pairs(db::Session& session, std::string_view proc_name, const std::vector<ProcValue>& names_and_values,
                    db::Query* query = nullptr);

}  // namespace extras
