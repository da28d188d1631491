// The actions a caller names with -action, and what each needs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

enum class Action : std::uint8_t {
  None,
  Clients,
  DeliveryAddresses,
  StockCards,
  Orders,
  NewOrder,
  Currencies,
  Countries,
  Check,       // what the actions need, looked at without writing anything
  CheckOrder,  // new-order's work on an order document, always rolled back
};

// How a list action uses -t, the time after which its rows changed.
enum class TimeFilter : std::uint8_t {
  Never,     // all rows, whatever -t says (also every action that is no list)
  IfGiven,   // the rows changed after -t; all rows without it
  Required,  // the rows changed after -t, which the action cannot run without
};

// The action of an exact, case-sensitive name; None for any other text.
Action action_from_name(std::string_view name);

// The action's name on the command line; empty for None.
std::string_view name_of(Action action);

// The ERP view a list action exports; empty for None and NewOrder.
std::string_view view_of(Action action);

TimeFilter time_filter(Action action);

// Whether the action works on the order document that -file names.
bool takes_order_file(Action action);

// The views the list actions export, in the table's order.
std::vector<std::string_view> exported_views();

// The name of every action, in the order a usage text lists them.
std::vector<std::string_view> action_names();

}  // namespace app
