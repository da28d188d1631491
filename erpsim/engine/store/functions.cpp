// SQLite functions with T-SQL semantics: conversions, exact decimal arithmetic and aggregates,
// and the collations TSQL (Czech_CI_AS) and TSQLDEC (decimal texts by value); the text
// functions are text_functions.cpp's.
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/values/collation.h"
#include "engine/values/decimal.h"
#include "engine/store/function_calls.h"
#include "engine/store/sqlite_db.h"

namespace erpsim {

namespace {

void fn_cast(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    const Value v = value_of(argv[0]);
    const TypeInfo to = unpack_type(sqlite3_value_int64(argv[1]));
    const TypeInfo from = unpack_type(sqlite3_value_int64(argv[2]));
    set_result(ctx, convert_value(v, from, to, unpack_options(sqlite3_value_int64(argv[3]))));
  });
}

// Integer arithmetic checked against its T-SQL type: tsql_integer(value, packed type).
void fn_integer(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int kind = sqlite3_value_type(argv[0]);
  if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
  guarded(ctx, [&] {
    sqlite3_result_int64(ctx, integer_result(value_of(argv[0]), unpack_type(sqlite3_value_int64(argv[1]))));
  });
}

void fn_div(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const bool ints = sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
  const double d = sqlite3_value_double(argv[1]);
  if (d == 0) return set_error(ctx, SqlError(8134, "Divide by zero error encountered."));
  if (ints) {
    const auto a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    // The one quotient beyond 64 bits leaves them as SQLite's own arithmetic does, as a float.
    if (a == INT64_MIN && b == -1) return sqlite3_result_double(ctx, -static_cast<double>(a));
    return sqlite3_result_int64(ctx, a / b);
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / d);
}

void fn_mod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const bool ints = sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
  if (sqlite3_value_double(argv[1]) == 0) return set_error(ctx, SqlError(8134, "Divide by zero error encountered."));
  if (ints) {
    const auto a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    return sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);  // INT64_MIN % -1 is undefined in C++
  }
  sqlite3_result_double(ctx, std::fmod(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// ROUND(x, digits, truncate, type): exact for decimal and money, in double for float.
void fn_round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  guarded(ctx, [&] {
    const int digits = sqlite3_value_int(argv[1]);
    const bool truncate = sqlite3_value_int(argv[2]) != 0;
    const TypeInfo t = unpack_type(sqlite3_value_int64(argv[3]));
    if (t.type == SqlType::Float || t.type == SqlType::Real) {
      const double p = std::pow(10.0, digits), v = sqlite3_value_double(argv[0]) * p;
      return sqlite3_result_double(ctx, (truncate ? std::trunc(v) : std::round(v)) / p);
    }
    auto d = decimal_arg(argv[0]);
    if (!d) throw not_a_number();
    if (d->scale != value_scale(t)) d = rescale(*d, value_scale(t));
    const auto r = d ? round_to(*d, digits, truncate) : std::nullopt;
    if (!r || !fits(*r, t)) throw arithmetic_overflow("expression", t);
    if (is_integer(t.type)) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r->units));
    result_text(ctx, decimal_text(*r));
  });
}

// a op b for decimal and money results: tsql_arith(a, b, op, result type).
void fn_arith(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(2, argv)) return sqlite3_result_null(ctx);
  (void)argc;
  guarded(ctx, [&] {
    const auto a = decimal_arg(argv[0]), b = decimal_arg(argv[1]);
    if (!a || !b) throw not_a_number();
    const char op = static_cast<char>(sqlite3_value_int(argv[2]));
    const TypeInfo t = unpack_type(sqlite3_value_int64(argv[3]));
    const auto r = decimal_arith(op, *a, *b, value_scale(t));
    if (!r || !fits(*r, t)) throw arithmetic_overflow("expression", t);
    result_text(ctx, decimal_text(*r));
  });
}

// SUM and AVG of decimal and money values, exact: tsql_sum(x, result type).
// SQLite aligns the state to 8 bytes only: the 128-bit total is kept in two halves.
struct DecimalSum {
  std::uint64_t low, high;
  std::int64_t count;
  std::int64_t type;  // packed
  int scale;

  Decimal total() const { return {static_cast<__int128>((static_cast<unsigned __int128>(high) << 64) | low), scale}; }
  void set(const Decimal& d) {
    low = static_cast<std::uint64_t>(d.units);
    high = static_cast<std::uint64_t>(static_cast<unsigned __int128>(d.units) >> 64);
    scale = d.scale;
  }
};

void sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<DecimalSum*>(sqlite3_aggregate_context(ctx, sizeof(DecimalSum)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  // An error set here aborts the statement.
  guarded(ctx, [&] {
    s->type = sqlite3_value_int64(argv[1]);
    const auto d = decimal_arg(argv[0]);
    if (!d) throw not_a_number();
    const Decimal total = s->total();
    const auto r = s->count == 0 ? d : decimal_arith('+', total, *d, std::max(total.scale, d->scale));
    if (!r) throw arithmetic_overflow("expression", unpack_type(s->type));
    s->set(*r);
    ++s->count;
  });
}

void sum_or_avg_final(sqlite3_context* ctx, bool average) {
  auto* s = static_cast<DecimalSum*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->count == 0) return sqlite3_result_null(ctx);
  guarded(ctx, [&] {
    const TypeInfo t = unpack_type(s->type);
    const Decimal total = s->total();
    const auto r = average ? decimal_arith('/', total, Decimal{s->count, 0}, value_scale(t)) : rescale(total, value_scale(t));
    if (!r || !fits(*r, t)) throw arithmetic_overflow("expression", t);
    result_text(ctx, decimal_text(*r));
  });
}

void sum_final(sqlite3_context* ctx) { sum_or_avg_final(ctx, false); }
void avg_final(sqlite3_context* ctx) { sum_or_avg_final(ctx, true); }

void fn_newid(sqlite3_context* ctx, int, sqlite3_value**) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) s += '-';
    int nibble = static_cast<int>(rng() & 15);
    if (i == 12) nibble = 4;
    if (i == 16) nibble = 8 | (nibble & 3);
    s += hex[nibble];
  }
  result_text(ctx, s);
}

void fn_getdate(sqlite3_context* ctx, int, sqlite3_value**) { result_text(ctx, now_datetime_text()); }

// The value of a scalar subquery: error 512 when it gave more than one row.
struct Single {
  int rows;
  sqlite3_value* value;
};

void single_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  if (++s->rows == 1) s->value = sqlite3_value_dup(argv[0]);
}

void single_final(sqlite3_context* ctx) {
  auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->rows == 0) return sqlite3_result_null(ctx);
  if (s->rows > 1) {
    set_error(ctx, SqlError(512, "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, "
                                 "<, <= , >, >= or when the subquery is used as an expression."));
  } else {
    sqlite3_result_value(ctx, s->value);
  }
  sqlite3_value_free(s->value);
}

int collate_decimal(void*, int la, const void* a, int lb, const void* b) {
  const std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(la));
  const std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(lb));
  const auto dx = parse_decimal(x), dy = parse_decimal(y);
  if (dx && dy) return compare(*dx, *dy);
  return x.compare(y);  // not numbers: any consistent order will do
}

int collate_tsql(void*, int la, const void* a, int lb, const void* b) {
  return collate_compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(la)),
                         std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lb)));
}

}  // namespace

void register_functions(sqlite3* db) {
  static constexpr ScalarFunction kFunctions[] = {
      {"tsql_cast", 4, fn_cast, true},
      {"tsql_div", 2, fn_div, true},
      {"tsql_integer", 2, fn_integer, true},
      {"tsql_mod", 2, fn_mod, true},
      {"tsql_round", 4, fn_round, true},
      {"tsql_arith", 4, fn_arith, true},
      {"tsql_newid", 0, fn_newid, false},
      {"tsql_getdate", 0, fn_getdate, false},
  };
  register_scalar_functions(db, kFunctions);
  register_text_functions(db);
  sqlite3_create_function_v2(db, "tsql_single", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, single_step,
                             single_final, nullptr);
  sqlite3_create_function_v2(db, "tsql_sum", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, sum_step, sum_final,
                             nullptr);
  sqlite3_create_function_v2(db, "tsql_avg", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, sum_step, avg_final,
                             nullptr);
  register_message_function(db);
  sqlite3_create_collation_v2(db, "TSQL", SQLITE_UTF8, nullptr, collate_tsql, nullptr);
  sqlite3_create_collation_v2(db, "TSQLDEC", SQLITE_UTF8, nullptr, collate_decimal, nullptr);
}

}  // namespace erpsim
