// The loosely typed values that the extras' database calls take and give.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace extras {

// SQL NULL, as a value of Variant and ProcVariant.
struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};

// A column read by select_into: std::monostate when unassigned.
using Variant = std::variant<std::monostate, SqlNull, std::string, std::int64_t, double, bool>;

// Currency: fixed point with four decimals (the value times 10000).
struct Currency {
  std::int64_t scaled = 0;
  bool operator==(const Currency&) const = default;
};

}  // namespace extras
