#include "main/action.h"

#include <array>

#include "db/erp_objects.h"

namespace {

struct ActionInfo {
  std::string_view name;
  TAkcion akcion;
  std::string_view view;
};

constexpr std::array<ActionInfo, 7> kActions{{
    {"clients", TAkcion::clients, erp::kViewClients},
    {"delivery-addresses", TAkcion::delivery_addresses, erp::kViewDeliveryAddresses},
    {"stock-cards", TAkcion::stock_cards, erp::kViewStockCards},
    {"orders", TAkcion::orders, erp::kViewOrders},
    {"new-order", TAkcion::new_order, {}},
    {"molvarr-currencies", TAkcion::molv_cur, erp::kViewCurrencies},
    {"molvarr-countries", TAkcion::molv_countr, erp::kViewCountries},
}};

}  // namespace

TAkcion StrToAkcion(std::string_view A) {
  for (const auto& info : kActions)
    if (info.name == A) return info.akcion;
  return TAkcion::nill;
}

std::string_view ViewOf(TAkcion akcion) {
  for (const auto& info : kActions)
    if (info.akcion == akcion) return info.view;
  return {};
}

bool NeedsTime(TAkcion akcion) {
  int n = ActionNumber(akcion);
  return n >= 1 && n <= 4;
}

bool TakesTimeCondition(TAkcion akcion) { return akcion != TAkcion::molv_cur && akcion != TAkcion::new_order; }
