// The actions a caller names with -action.
#pragma once

#include <cstdint>
#include <string_view>

// The ordinal is the action number.
enum class TAkcion : std::uint8_t {
  nill,
  clients,
  delivery_addresses,
  stock_cards,
  orders,
  new_order,
  molv_cur,
  molv_countr,
};

// The action of an exact, case-sensitive name; nill for any other text.
TAkcion StrToAkcion(std::string_view A);

// The ERP view a list action exports; empty for nill and new_order.
std::string_view ViewOf(TAkcion akcion);

// True for the actions that cannot run without -t (clients to orders).
bool NeedsTime(TAkcion akcion);

// True when the list query of the action takes the time condition (never for molv_cur).
bool TakesTimeCondition(TAkcion akcion);

constexpr int ActionNumber(TAkcion akcion) { return static_cast<int>(akcion); }
