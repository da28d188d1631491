// What the program relies on in the ERP database beyond the import batch's own text: the
// views the list actions export and the column their time condition reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace db {

inline constexpr std::string_view kViewClients = "hvw_ClientsOrganizace";
inline constexpr std::string_view kViewDeliveryAddresses = "hvw_Delivery_Addresses";
inline constexpr std::string_view kViewStockCards = "hvw_Stock_Cards_SkladoveKarty";
inline constexpr std::string_view kViewOrders = "hvw_Orders_ObjednavkyZakazky";
inline constexpr std::string_view kViewCurrencies = "hvw_Molvar_Currencies_CisMeny";
inline constexpr std::string_view kViewCountries = "hvw_Molvar_Countries_CisZemi";
inline constexpr std::string_view kColumnUpdated = "CasAktualizace";

// Tables where the import looks for a row it wrote when the reply to its commit was lost:
// the order headers, and the order lines with the column that names their header.
inline constexpr std::string_view kTableOrderHeaders = "TabDokladyZbozi";
inline constexpr std::string_view kTableOrderLines = "TabPohybyZbozi";
inline constexpr std::string_view kColumnLineHeader = "IDDoklad";
// The header's columns that name an order whose outcome is unknown: the order system's ID
// (kelmarId) and the pairing mark.
inline constexpr std::string_view kColumnOrderSystemId = "NavaznaObjednavka";
inline constexpr std::string_view kColumnPairingMark = "ParovaciZnak";

// The database's clock is taken as lying this many seconds ahead of Unix time, whatever the
// date: the list filter adds it, the export takes it off again.
inline constexpr std::int64_t kDatabaseClockOffset = 7200;

}  // namespace db
