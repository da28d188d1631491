// SQLite functions with T-SQL semantics: exact decimal arithmetic and aggregates, text
// functions counting as SQL Server counts (UTF-16 units for Unicode texts), and the
// collations TSQL (Czech_CI_AS) and TSQLDEC (decimal texts by value).
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/values/collation.h"
#include "engine/values/decimal.h"
#include "engine/store/sqlite_db.h"

namespace erpsim {

namespace {

void set_result(sqlite3_context* ctx, const Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v))
    sqlite3_result_int64(ctx, *i);
  else if (auto* d = std::get_if<double>(&v))
    sqlite3_result_double(ctx, *d);
  else if (auto* s = std::get_if<std::string>(&v))
    sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else if (auto* b = std::get_if<Bytes>(&v))
    sqlite3_result_blob(ctx, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
  else
    sqlite3_result_null(ctx);
}

void set_error(sqlite3_context* ctx, const SqlError& e) {
  const std::string text = encode_error(e);
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

bool any_null(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

std::string text_arg(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

// The characters of s that lie wholly within units [from, from + count) (0-based, clipped);
// units are UTF-16 code units for Unicode texts, characters otherwise.
std::string unit_range(const std::string& s, std::int64_t from, std::int64_t count, bool unicode) {
  const std::int64_t end = from > 0 && count > INT64_MAX - from ? INT64_MAX : from + count;
  std::size_t first = s.size(), last = s.size();
  std::int64_t unit = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    const int width = unicode && c >= 0xF0 ? 2 : 1;
    if (first == s.size() && unit >= from) first = i;
    if (unit + width > end) {
      last = i;
      break;
    }
    unit += width;
  }
  return first < last ? s.substr(first, last - first) : std::string();
}

std::optional<Decimal> decimal_arg(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Decimal{sqlite3_value_int64(v), 0};
    case SQLITE_FLOAT: {
      const Value d = convert_value(sqlite3_value_double(v), float_type(), decimal_type(38, 10));
      return parse_decimal(std::get<std::string>(d));
    }
    case SQLITE_TEXT: return parse_decimal(text_arg(v));
    default: return std::nullopt;
  }
}

SqlError not_a_number() { return SqlError(8114, "Error converting data type nvarchar to numeric."); }

template <typename F>
void guarded(sqlite3_context* ctx, F&& f) {
  try {
    f();
  } catch (const SqlError& e) {
    set_error(ctx, e);
  } catch (const std::exception& e) {
    set_error(ctx, SqlError(50000, e.what()));
  }
}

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

void result_text(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Text functions take the text's Unicode flag as their last argument: it decides the units.
bool unicode_arg(int argc, sqlite3_value** argv) { return sqlite3_value_int(argv[argc - 1]) != 0; }

void fn_len(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  std::string s = text_arg(argv[0]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text_length(s, unicode_arg(argc, argv))));
}

void fn_left(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto n = sqlite3_value_int64(argv[1]);
  if (n < 0) return set_error(ctx, SqlError(536, "Invalid length parameter passed to the left function."));
  result_text(ctx, unit_range(text_arg(argv[0]), 0, n, unicode_arg(argc, argv)));
}

void fn_right(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto n = sqlite3_value_int64(argv[1]);
  if (n < 0) return set_error(ctx, SqlError(536, "Invalid length parameter passed to the right function."));
  const std::string s = text_arg(argv[0]);
  const bool unicode = unicode_arg(argc, argv);
  const auto len = static_cast<std::int64_t>(text_length(s, unicode));
  result_text(ctx, unit_range(s, len - n, n, unicode));
}

void fn_substring(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto start = sqlite3_value_int64(argv[1]);
  const auto n = sqlite3_value_int64(argv[2]);
  if (n < 0) return set_error(ctx, SqlError(537, "Invalid length parameter passed to the LEFT or SUBSTRING function."));
  // Positions before 1 still count against the length, as in SQL Server.
  result_text(ctx, unit_range(text_arg(argv[0]), start - 1, n, unicode_arg(argc, argv)));
}

// Byte offsets of the characters of a UTF-8 text, plus the end.
std::vector<std::size_t> char_offsets(const std::string& s) {
  std::vector<std::size_t> o;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) o.push_back(i);
  o.push_back(s.size());
  return o;
}

std::size_t find_ci(const std::string& s, const std::string& what, std::size_t from) {
  if (what.empty()) return std::string::npos;
  const auto o = char_offsets(s);
  for (std::size_t k = 0; k + 1 < o.size(); ++k) {
    const std::size_t i = o[k];
    if (i < from) continue;
    const std::size_t wl = text_length(what, false);
    if (k + wl >= o.size()) break;
    const std::string piece = s.substr(i, o[k + wl] - i);
    if (piece.size() >= 1 && collate_compare(piece + "x", what + "x") == 0) return i;
  }
  return std::string::npos;
}

void fn_replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const std::string s = text_arg(argv[0]), what = text_arg(argv[1]), with = text_arg(argv[2]);
  if (what.empty()) return result_text(ctx, s);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = find_ci(s, what, pos);
    if (hit == std::string::npos) break;
    out += s.substr(pos, hit - pos) + with;
    const auto o = char_offsets(s.substr(hit));
    pos = hit + o[std::min(text_length(what, false), o.size() - 1)];
  }
  out += s.substr(pos);
  result_text(ctx, out);
}

void fn_stuff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc - 2, argv)) return sqlite3_result_null(ctx);
  const std::string s = text_arg(argv[0]);
  const auto start = sqlite3_value_int64(argv[1]);
  const auto n = sqlite3_value_int64(argv[2]);
  const bool unicode = unicode_arg(argc, argv);
  const auto len = static_cast<std::int64_t>(text_length(s, unicode));
  if (start < 1 || start > len || n < 0) return sqlite3_result_null(ctx);
  const std::string with = sqlite3_value_type(argv[3]) == SQLITE_NULL ? "" : text_arg(argv[3]);
  result_text(ctx, unit_range(s, 0, start - 1, unicode) + with + unit_range(s, start - 1 + n, len, unicode));
}

void fn_case(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string s = text_arg(argv[0]);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
      ++i;
      continue;
    }
    // Two-byte Latin letters: Latin-1 and Latin Extended-A (Czech letters among them).
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      std::uint32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      bool lower_form = false, upper_form = false;
      if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) upper_form = true;
      else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) lower_form = true;
      if (upper_form && !upper) cp += 32;
      else if (lower_form && upper) cp -= 32;
      else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) cp = upper ? (cp & ~1u) : (cp | 1u);
      else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
        const bool is_upper = cp & 1;
        if (upper && !is_upper) --cp;
        if (!upper && is_upper) ++cp;
      }
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i += 2;
      continue;
    }
    out += s[i++];
  }
  result_text(ctx, out);
}

void fn_upper(sqlite3_context* ctx, int, sqlite3_value** argv) { fn_case(ctx, argv, true); }
void fn_lower(sqlite3_context* ctx, int, sqlite3_value** argv) { fn_case(ctx, argv, false); }

void fn_charindex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const std::string what = text_arg(argv[0]), s = text_arg(argv[1]);
  const bool unicode = unicode_arg(argc, argv);
  const auto start = std::max<std::int64_t>(1, sqlite3_value_int64(argv[2]));
  const std::string skipped = unit_range(s, 0, start - 1, unicode);
  const std::size_t hit = find_ci(s, what, skipped.size());
  if (hit == std::string::npos) return sqlite3_result_int64(ctx, 0);
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text_length(s.substr(0, hit), unicode) + 1));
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

void fn_like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, like_match(text_arg(argv[0]), text_arg(argv[1]), sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

void fn_getdate(sqlite3_context* ctx, int, sqlite3_value**) { result_text(ctx, now_datetime_text()); }

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#x0D;"; break;
      default: out += c;
    }
  }
  return out;
}

void fn_xmlescape(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  result_text(ctx, xml_escape(text_arg(argv[0])));
}

void fn_xmlelem(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const std::string name = text_arg(argv[0]);
  result_text(ctx, "<" + name + ">" + xml_escape(text_arg(argv[1])) + "</" + name + ">");
}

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
  struct Fn {
    const char* name;
    int argc;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
  };
  const Fn fns[] = {
      {"tsql_cast", 4, fn_cast, true},         {"tsql_div", 2, fn_div, true},
      {"tsql_integer", 2, fn_integer, true},
      {"tsql_mod", 2, fn_mod, true},           {"tsql_len", 2, fn_len, true},
      {"tsql_left", 3, fn_left, true},         {"tsql_right", 3, fn_right, true},
      {"tsql_substring", 4, fn_substring, true}, {"tsql_replace", 3, fn_replace, true},
      {"tsql_stuff", 5, fn_stuff, true},       {"tsql_upper", 1, fn_upper, true},
      {"tsql_lower", 1, fn_lower, true},       {"tsql_charindex", 4, fn_charindex, true},
      {"tsql_round", 4, fn_round, true},       {"tsql_arith", 4, fn_arith, true},
      {"tsql_newid", 0, fn_newid, false},
      {"tsql_getdate", 0, fn_getdate, false},  {"tsql_xmlescape", 1, fn_xmlescape, true},
      {"tsql_xmlelem", 2, fn_xmlelem, true},   {"tsql_like", 3, fn_like, true},
  };
  for (const Fn& f : fns) {
    sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, f.f,
                               nullptr, nullptr, nullptr);
  }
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
