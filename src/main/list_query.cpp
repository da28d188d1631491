#include "main/list_query.h"

#include "db/date_time.h"
#include "db/erp_objects.h"
#include "db/sql_literals.h"

namespace {

// 9999-12-31 23:59:59, the last second a date-time literal can hold.
constexpr std::int64_t kLastUnixSecond = 253402300799;

}  // namespace

std::string CreateSelect(std::string_view Sloupce, std::string_view From, std::string_view Podminka) {
  std::string q = "select ";
  q += Sloupce.empty() ? std::string_view("*") : Sloupce;
  q += " From ";
  q += From;
  if (!Podminka.empty()) {
    q += " Where ";
    q += Podminka;
  }
  return q;
}

std::string TimeCondition(std::int64_t t) {
  if (t < 0) return {};
  // Later moments than the calendar holds select nothing, as the last second does; this
  // also keeps the addition from overflowing.
  std::int64_t db_time = t > kLastUnixSecond - db::kDatabaseClockOffset ? kLastUnixSecond : t + db::kDatabaseClockOffset;
  return "[" + std::string(erp::kColumnUpdated) + "]>" + db::SQLDateTimeToQStr(db::UnixToDateTime(db_time));
}
