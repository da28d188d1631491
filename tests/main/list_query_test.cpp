#include "main/list_query.h"

#include <gtest/gtest.h>

#include <limits>

#include "main/action.h"
#include "main/arguments.h"

namespace {

TEST(TimeCondition, AddsTheDatabaseClockOffset) {
  struct Case {
    std::int64_t t;
    const char* condition;
  } cases[] = {
      {0, "[CasAktualizace]>'19700101 02:00:00'"},
      {1700000000, "[CasAktualizace]>'20231115 00:13:20'"},
      {-1, ""},
      {-5, ""},
      {253402300799 - 7200, "[CasAktualizace]>'99991231 23:59:59'"},
      // Beyond the calendar nothing is newer; the offset must not overflow.
      {253402300799, "[CasAktualizace]>'99991231 23:59:59'"},
      {std::numeric_limits<std::int64_t>::max(), "[CasAktualizace]>'99991231 23:59:59'"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::time_condition(c.t), c.condition) << c.t;
}

TEST(MakeSelect, JoinsColumnsViewAndCondition) {
  EXPECT_EQ(app::make_select("", "X", ""), "select * From X");
  EXPECT_EQ(app::make_select("a, b", "X", "c=1"), "select a, b From X Where c=1");
}

// Every action by its name: whether it runs without -t, and the query it sends with -t 0
// and without -t.
TEST(ListQuery, EveryActionFiltersByTimeAsItsTableSays) {
  const std::string since0 = " Where [CasAktualizace]>'19700101 02:00:00'";
  struct Case {
    const char* name;
    bool runs_without_t;
    std::string view;  // empty: no list action
    bool filtered;     // by -t when given
  } cases[] = {
      {"clients", false, "hvw_ClientsOrganizace", true},
      {"delivery-addresses", false, "hvw_Delivery_Addresses", true},
      {"stock-cards", false, "hvw_Stock_Cards_SkladoveKarty", true},
      {"orders", false, "hvw_Orders_ObjednavkyZakazky", true},
      {"molvarr-currencies", true, "hvw_Molvar_Currencies_CisMeny", false},
      {"molvarr-countries", true, "hvw_Molvar_Countries_CisZemi", true},
      {"new-order", true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::Action action = app::action_from_name(c.name);
    ASSERT_NE(action, app::Action::None);
    app::Arguments arguments;
    arguments.action = action;
    arguments.order_file = "order.xml";
    const auto refused = app::check_arguments(arguments);
    EXPECT_EQ(refused ? refused->result : app::Result::Ok, c.runs_without_t ? app::Result::Ok : app::Result::TimeMissing);
    EXPECT_EQ(app::view_of(action), c.view);
    if (c.view.empty()) continue;
    const std::string query = "select * From " + c.view;
    EXPECT_EQ(app::list_query(action, 0), query + (c.filtered ? since0 : ""));
    EXPECT_EQ(app::list_query(action, -1), query);
  }
}

TEST(ActionFromName, MatchesNamesExactly) {
  EXPECT_EQ(app::action_from_name("clients"), app::Action::Clients);
  EXPECT_EQ(app::action_from_name("new-order"), app::Action::NewOrder);
  EXPECT_EQ(app::action_from_name("molvarr-countries"), app::Action::Countries);
  for (const char* bad : {"Clients", "", "new_order", "clients ", "-t"}) EXPECT_EQ(app::action_from_name(bad), app::Action::None) << bad;
}

}  // namespace
