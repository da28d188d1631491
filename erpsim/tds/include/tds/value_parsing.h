// Reading the engine's text forms of dates, times, exact numbers and GUIDs into the
// numbers the wire formats are built from. Every function returns nullopt for text it
// cannot read; none throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace erpsim::tds {

struct DateTimeParts {
  std::int64_t days = 0;   // since 0001-01-01
  std::int64_t ticks = 0;  // 100 ns units since midnight
};

// "YYYY-MM-DD", "hh:mm:ss[.fffffff]" or both joined by a blank or 'T'.
std::optional<DateTimeParts> parse_date_time(std::string_view text);
std::int64_t days_from_civil(int year, unsigned month, unsigned day);
// "YYYY-MM-DD", "hh:mm:ss[.f...]" with `scale` fraction digits, or both with a blank.
std::string format_date(std::int64_t days);
std::string format_time(std::int64_t ticks, int scale);

// "[-]digits[.digits]" as an integer scaled by 10^scale, rounded half away from zero.
// nullopt for malformed text or more than 38 digits.
std::optional<__int128> parse_scaled(std::string_view text, int scale);

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces allowed) in the wire's byte order.
bool parse_guid(std::string_view text, std::uint8_t out[16]);

// The other way round, for values that clients send: "-12.50" for -1250 at scale 2, and the
// GUID's text (upper case) from its wire bytes.
std::string format_scaled(unsigned __int128 magnitude, int scale, bool negative);
std::string format_guid(const std::uint8_t in[16]);

}  // namespace erpsim::tds
