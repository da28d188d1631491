#include "main/list_query.h"

#include "text/date_time.h"
#include "db/erp_objects.h"
#include "db/sql_literals.h"

namespace app {

namespace {

// 9999-12-31 23:59:59, the last second a date-time literal can hold.
constexpr std::int64_t kLastUnixSecond = 253402300799;

}  // namespace

std::string make_select(std::string_view columns, std::string_view view, std::string_view condition) {
  std::string q = "select ";
  q += columns.empty() ? std::string_view("*") : columns;
  q += " From ";
  q += view;
  if (!condition.empty()) {
    q += " Where ";
    q += condition;
  }
  return q;
}

std::string time_condition(std::int64_t t) {
  if (t < 0) return {};
  // Later moments than the calendar holds select nothing, as the last second does; this
  // also keeps the addition from overflowing.
  std::int64_t db_time = t > kLastUnixSecond - db::kDatabaseClockOffset ? kLastUnixSecond : t + db::kDatabaseClockOffset;
  return "[" + std::string(db::kColumnUpdated) + "]>" + db::quoted_date_time(text::date_time_from_unix(db_time));
}

std::string list_query(Action action, std::int64_t since) {
  return make_select("", view_of(action), time_filter(action) == TimeFilter::Never ? "" : time_condition(since));
}

}  // namespace app
