// The actions a caller names with -action.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// The ordinal is the action number.
enum class Action : std::uint8_t {
  None,
  Clients,
  DeliveryAddresses,
  StockCards,
  Orders,
  NewOrder,
  Currencies,
  Countries,
};

// The action of an exact, case-sensitive name; None for any other text.
Action action_from_name(std::string_view name);

// The ERP view a list action exports; empty for None and NewOrder.
std::string_view view_of(Action action);

// True for the actions that cannot run without -t (Clients to Orders).
bool needs_time(Action action);

// True when the list query of the action takes the time condition (never for Currencies).
bool takes_time_condition(Action action);

constexpr int action_number(Action action) { return static_cast<int>(action); }

}  // namespace app
