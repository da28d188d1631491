// T-SQL data types, the errors SQL Server reports, and the conversions between values.
//
// Inside the engine a value is held as SQLite holds it: integers (all integer types and bit)
// as int64, float and real as double, decimal and money as exact canonical text (decimal.h),
// date and time types as canonical sortable text ("YYYY-MM-DD hh:mm:ss.fffffff",
// "YYYY-MM-DD", "hh:mm:ss.fffffff"; datetime keeps its 1/300 s ticks as the milliseconds
// SQL Server shows for them), text as UTF-8, binary as bytes. Conversions follow SQL Server's
// rules and raise its error numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace erpsim {

struct TypeInfo {
  SqlType type = SqlType::Int;
  int length = 0;  // characters (n-types) or bytes; 0 with max_length for (max)
  bool max_length = false;
  int precision = 0;
  int scale = 0;

  bool operator==(const TypeInfo&) const = default;
};

bool is_string(SqlType t);
bool is_unicode(SqlType t);
bool is_integer(SqlType t);  // tinyint..bigint and bit
bool is_exact_numeric(SqlType t);
bool is_decimal_kind(SqlType t);  // decimal/numeric, money, smallmoney: held as exact text
bool is_numeric(SqlType t);  // exact or approximate
bool is_datetime(SqlType t);  // any date/time type
// SQL Server's data type precedence: the higher one wins in an expression.
int precedence(SqlType t);
// The one of a and b with the higher precedence (a when equal).
TypeInfo higher(const TypeInfo& a, const TypeInfo& b);
// The type as it would be written in a declaration: "nvarchar(30)", "numeric(19,6)".
std::string type_text(const TypeInfo& t);

TypeInfo int_type();
TypeInfo bigint_type();
TypeInfo bit_type();
TypeInfo float_type();
TypeInfo decimal_type(int precision, int scale);
TypeInfo varchar_type(int length, bool unicode);  // length <= 0: (max)
TypeInfo datetime_type();

// An error as SQL Server reports it. `aborts_scope` marks errors that end the running batch
// or procedure and are not caught by a TRY of the same scope (missing objects and columns).
class SqlError : public ServerError {
 public:
  SqlError(int number, std::string text, int severity = 16, int state = 1);
  explicit SqlError(ServerError error) : ServerError(std::move(error)) {}
  bool aborts_scope = false;
  bool aborts_batch = false;  // ends the whole batch unless a TRY catches it
  bool compile_time = false;  // refuses the whole batch before it runs
  int line = 0;               // 0: the line of the running statement
  std::string procedure;      // set with `line` where the error arose
  bool located = false;
  std::string detail;  // a failed key's columns, "T.a, T.b", as the store reported them
  // Where no TRY takes it: an error of RAISERROR never ends the batch (XACT_ABORT or not),
  // one of THROW always does; any other error ends it under XACT_ABORT.
  enum class Raised { ByStatement, ByRaiserror, ByThrow };
  Raised raised = Raised::ByStatement;
};

SqlError syntax_error_near(std::string_view token);
// unsupported_error() as the engine raises it: refusing the whole batch at the line of `construct`.
SqlError unsupported(std::string_view construct, int line);

enum class DateFormat { mdy, dmy, ymd, ydm, myd, dym };
DateFormat parse_dateformat(std::string_view s);  // throws SqlError for unknown forms

// Integer <-> packed type code, for passing a TypeInfo through SQLite function arguments.
std::int64_t pack_type(const TypeInfo& t);
TypeInfo unpack_type(std::int64_t code);

struct ConversionOptions {
  DateFormat dateformat = DateFormat::mdy;
  int style = 0;              // CONVERT's style argument
  bool to_column = false;     // storing into a column: too long text is an error, not cut
  bool ansi_warnings = true;
  bool implicit = false;      // not asked for by CAST or CONVERT: some conversions are refused
};

// ConversionOptions packed into one integer (and back), for passing them through SQLite
// function arguments.
std::int64_t pack_options(const ConversionOptions& o);
ConversionOptions unpack_options(std::int64_t code);

// Converts `v` of type `from` to `to` as CAST/CONVERT and implicit conversion do.
// Throws SqlError (245, 8114, 8115, 241, 8169, 2628 ...) on failure, and 529, 206 or 257 for
// a conversion between the types that SQL Server does not make (or not implicitly).
Value convert_value(const Value& v, const TypeInfo& from, const TypeInfo& to,
                    const ConversionOptions& options = {});

// The result of integer arithmetic of type t as SQLite computed it (64 bits, a float beyond
// them): the integer when t holds it, else error 8115 as SQL Server reports the overflow.
std::int64_t integer_result(const Value& v, const TypeInfo& t);

// `v`, bound for an expression of type t, in the form the store holds for t (a decimal's
// exact text for an integer, say).
Value stored_form(Value v, const TypeInfo& t);

// What a date/time text is as a value of a date/time type: one (`canonical` is set), no date
// or time at all, or a date that does not exist or that the type cannot hold.
enum class DateText { Valid, NotADate, OutOfRange };
// Parses a date/time text as SQL Server reads it into `to` (a date/time type).
DateText parse_datetime_text(std::string_view text, SqlType to, DateFormat dateformat, std::string& canonical);
// The current local time in the canonical datetime form.
std::string now_datetime_text();
// A canonical date/time text of type `from` as CONVERT writes it in `style`.
std::string datetime_to_text(const std::string& canonical, SqlType from, int style);

// A float as CONVERT(varchar, float, style) writes it: style 0 (any other too) at most six
// significant digits, 1 eight and 2 sixteen in scientific notation, 3 seventeen.
std::string format_float(double v, int style = 0);

// The length of a UTF-8 text as SQL Server measures it: UTF-16 code units for Unicode
// types (a character beyond U+FFFF counts 2), characters (code page bytes) otherwise.
std::size_t text_length(std::string_view s, bool unicode);
// The longest prefix of at most n such units, never splitting a character.
std::string text_prefix(std::string_view s, std::size_t n, bool unicode);

// Lower case for identifiers and object names (ASCII letters only, as object names are ASCII).
std::string lower(std::string_view s);
// `s` without the white space around it.
std::string_view trim(std::string_view s);

}  // namespace erpsim
