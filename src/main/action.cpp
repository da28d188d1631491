#include "main/action.h"

#include <array>

#include "db/erp_objects.h"

namespace app {

namespace {

struct ActionInfo {
  std::string_view name;
  Action action;
  std::string_view view;
  TimeFilter time_filter;
  bool order_file = false;
};

constexpr std::array<ActionInfo, 9> kActions{{
    {"clients", Action::Clients, db::kViewClients, TimeFilter::Required},
    {"delivery-addresses", Action::DeliveryAddresses, db::kViewDeliveryAddresses, TimeFilter::Required},
    {"stock-cards", Action::StockCards, db::kViewStockCards, TimeFilter::Required},
    {"orders", Action::Orders, db::kViewOrders, TimeFilter::Required},
    {"new-order", Action::NewOrder, {}, TimeFilter::Never, true},
    {"molvarr-currencies", Action::Currencies, db::kViewCurrencies, TimeFilter::Never},
    {"molvarr-countries", Action::Countries, db::kViewCountries, TimeFilter::IfGiven},
    {"check", Action::Check, {}, TimeFilter::Never},
    {"check-order", Action::CheckOrder, {}, TimeFilter::Never, true},
}};

const ActionInfo* info_of(Action action) {
  for (const auto& info : kActions)
    if (info.action == action) return &info;
  return nullptr;
}

}  // namespace

Action action_from_name(std::string_view name) {
  for (const auto& info : kActions)
    if (info.name == name) return info.action;
  return Action::None;
}

std::string_view name_of(Action action) {
  const ActionInfo* info = info_of(action);
  return info ? info->name : std::string_view();
}

std::string_view view_of(Action action) {
  const ActionInfo* info = info_of(action);
  return info ? info->view : std::string_view();
}

TimeFilter time_filter(Action action) {
  const ActionInfo* info = info_of(action);
  return info ? info->time_filter : TimeFilter::Never;
}

bool takes_order_file(Action action) {
  const ActionInfo* info = info_of(action);
  return info && info->order_file;
}

std::vector<std::string_view> exported_views() {
  std::vector<std::string_view> views;
  for (const auto& info : kActions)
    if (!info.view.empty()) views.push_back(info.view);
  return views;
}

std::vector<std::string_view> action_names() {
  std::vector<std::string_view> names;
  for (const auto& info : kActions) names.push_back(info.name);
  return names;
}

}  // namespace app
