// Dates and times encoded from the engine's text: rounded to the column's precision, in the
// wire form of the type, or as text for clients before 7.3.

#include <optional>
#include <string>

#include "tds/protocol.h"
#include "tds/text_codec.h"
#include "tds/value_bytes.h"
#include "tds/value_encoders.h"
#include "tds/value_parsing.h"

namespace erpsim::tds {

namespace {

constexpr std::int64_t kTicksPerDay = 864'000'000'000;
const std::int64_t kDays1753 = days_from_civil(1753, 1, 1);  // the first of datetime
const std::int64_t kDays1900 = days_from_civil(1900, 1, 1);  // the first of smalldatetime, datetime's zero
const std::int64_t kDays2079 = days_from_civil(2079, 6, 6);  // the last of smalldatetime

// Rounds a date and time to the column's precision, in its units (datetime: 1/300 s,
// smalldatetime: minutes, the others: 10^-scale s); false when the result is outside the
// type's range.
bool round_date_time(const WireColumn& c, std::int64_t& days, std::int64_t& ticks) {
  if (c.info.type == SqlType::DateTime) {
    // Rounding can move the value into the next day.
    std::int64_t t = (ticks * 3 + 50'000) / 100'000;
    if (t >= 300LL * 86400) {
      t -= 300LL * 86400;
      ++days;
    }
    ticks = t;
    return days >= kDays1753;
  }
  if (c.info.type == SqlType::SmallDateTime) {
    std::int64_t minutes = (ticks + 300'000'000) / 600'000'000;
    if (minutes >= 1440) {
      minutes -= 1440;
      ++days;
    }
    ticks = minutes;
    return days >= kDays1900 && days <= kDays2079;
  }
  if (c.info.type != SqlType::Date) {
    const auto unit = static_cast<std::int64_t>(pow10(7 - c.info.scale));
    ticks = (ticks + unit / 2) / unit * unit;
    if (ticks >= kTicksPerDay) {
      if (c.info.type == SqlType::Time) {
        ticks = kTicksPerDay - unit;
      } else {
        ticks -= kTicksPerDay;
        ++days;
      }
    }
  }
  return true;
}

// The text SQL Server sends clients before 7.3 for a date, time or datetime2 value.
std::string date_time_text(const WireColumn& c, std::int64_t days, std::int64_t ticks) {
  if (c.info.type == SqlType::Date) return format_date(days);
  if (c.info.type == SqlType::Time) return format_time(ticks, c.info.scale);
  return format_date(days) + " " + format_time(ticks, c.info.scale);
}

// A date or time as the text clients before 7.3 get, ASCII in UTF-16.
[[gnu::noinline]] void put_date_time_text(RowBytes& out, const WireColumn& c, std::int64_t days, std::int64_t ticks) {
  const std::string text = date_time_text(c, days, ticks);
  std::uint8_t* d = out.room(data_room(c, 2 * text.size()));
  finish_data(out, c, d, write_utf16le(d + length_prefix(c), text));
}

}  // namespace

// datetime, smalldatetime, date, time, datetime2: from the engine's text.
Unfit encode_date_time(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* text = std::get_if<std::string_view>(&v);
  const std::optional<DateTimeParts> parts = text ? parse_date_time(*text) : std::nullopt;
  if (!parts) return Unfit::Value;
  std::int64_t days = parts->days, ticks = parts->ticks;
  if (!round_date_time(c, days, ticks)) return Unfit::Range;
  if (c.as_text) {
    put_date_time_text(out, c, days, ticks);
  } else if (c.wire == kDateTimeN) {
    const int half = c.size / 2;  // days since 1900, then the time, in two halves of the size
    put_sized(out, c,
              (static_cast<std::uint64_t>(ticks) << (8 * half)) |
                  (static_cast<std::uint64_t>(days - kDays1900) & (~0ULL >> (64 - 8 * half))),
              c.size);
  } else {
    // date: three bytes of days; time: the time in 10^-scale s; datetime2: the time, then the days.
    const int time_bytes = c.wire == kDateN ? 0 : c.wire == kTimeN ? c.size : c.size - 3;
    std::uint64_t value = c.wire == kDateN ? 0 : static_cast<std::uint64_t>(ticks / static_cast<std::int64_t>(pow10(7 - c.info.scale)));
    if (c.wire != kTimeN) value |= static_cast<std::uint64_t>(days) << (8 * time_bytes);
    std::uint8_t* d = out.room(9);
    d[0] = c.size;
    store8(d + 1, value);
    out.take(1U + c.size);
  }
  return Unfit::Fits;
}

}  // namespace erpsim::tds
