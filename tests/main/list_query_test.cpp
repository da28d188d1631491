#include "main/list_query.h"

#include <gtest/gtest.h>

#include <limits>

#include "main/action.h"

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
  for (const auto& c : cases) EXPECT_EQ(TimeCondition(c.t), c.condition) << c.t;
}

TEST(CreateSelect, BuildsTheQueryOfEveryListAction) {
  EXPECT_EQ(CreateSelect("", "X", ""), "select * From X");
  EXPECT_EQ(CreateSelect("a, b", "X", "c=1"), "select a, b From X Where c=1");
  struct Case {
    const char* name;
    const char* query;
  } cases[] = {
      {"clients", "select * From hvw_ClientsOrganizace Where [CasAktualizace]>'19700101 02:00:00'"},
      {"delivery-addresses", "select * From hvw_Delivery_Addresses Where [CasAktualizace]>'19700101 02:00:00'"},
      {"stock-cards", "select * From hvw_Stock_Cards_SkladoveKarty Where [CasAktualizace]>'19700101 02:00:00'"},
      {"orders", "select * From hvw_Orders_ObjednavkyZakazky Where [CasAktualizace]>'19700101 02:00:00'"},
      {"molvarr-currencies", "select * From hvw_Molvar_Currencies_CisMeny"},
      {"molvarr-countries", "select * From hvw_Molvar_Countries_CisZemi Where [CasAktualizace]>'19700101 02:00:00'"},
  };
  for (const auto& c : cases) {
    TAkcion a = StrToAkcion(c.name);
    EXPECT_EQ(CreateSelect("", ViewOf(a), TakesTimeCondition(a) ? TimeCondition(0) : ""), c.query);
  }
}

TEST(StrToAkcion, MatchesNamesExactly) {
  EXPECT_EQ(StrToAkcion("clients"), TAkcion::clients);
  EXPECT_EQ(StrToAkcion("new-order"), TAkcion::new_order);
  EXPECT_EQ(StrToAkcion("molvarr-countries"), TAkcion::molv_countr);
  EXPECT_EQ(ActionNumber(StrToAkcion("molvarr-currencies")), 6);
  for (const char* bad : {"Clients", "", "new_order", "clients ", "-t"}) EXPECT_EQ(StrToAkcion(bad), TAkcion::nill) << bad;
  EXPECT_TRUE(NeedsTime(TAkcion::orders));
  EXPECT_FALSE(NeedsTime(TAkcion::molv_countr));
  EXPECT_FALSE(NeedsTime(TAkcion::new_order));
}

}  // namespace
