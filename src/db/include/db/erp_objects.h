// What the program relies on in the ERP database beyond the import batch's own text: the
// views the list actions export and the column their time condition reads.
#pragma once

#include <array>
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

// Rights on an ERP object, as flags, and their T-SQL names in the order of the flags.
inline constexpr unsigned kRightSelect = 1;
inline constexpr unsigned kRightInsert = 2;
inline constexpr unsigned kRightUpdate = 4;
inline constexpr unsigned kRightDelete = 8;
inline constexpr unsigned kRightExecute = 16;
inline constexpr std::array<std::string_view, 5> kRightNames{"SELECT", "INSERT", "UPDATE", "DELETE", "EXECUTE"};

// An object the import's batch uses and the rights its own statements need on it: a table it
// reads or writes, or a procedure it calls (which works with its owner's rights). The batch's
// text names them itself; this list is what a check of the set-up asks about, and a test
// holds it to the batch.
struct ImportObject {
  enum class Kind { Table, Procedure };
  std::string_view name;
  Kind kind;
  unsigned rights;
};
inline constexpr std::array<ImportObject, 21> kImportObjects{{
    {"TabCisOrg", ImportObject::Kind::Table, kRightSelect | kRightInsert},
    {"TabZeme", ImportObject::Kind::Table, kRightSelect},
    {"TabKodMen", ImportObject::Kind::Table, kRightSelect},
    {"TabCisKOs", ImportObject::Kind::Table, kRightSelect},
    {"TabDokladyZbozi", ImportObject::Kind::Table, kRightSelect | kRightUpdate},
    {"TabDokladyZbozi_EXT", ImportObject::Kind::Table, kRightSelect | kRightInsert | kRightUpdate},
    {"TabDruhDokZbo", ImportObject::Kind::Table, kRightSelect},
    {"TabPohybyZbozi", ImportObject::Kind::Table, kRightSelect | kRightUpdate},
    {"TabKmenZbozi", ImportObject::Kind::Table, kRightSelect | kRightUpdate},
    {"TabSkupinyZbozi", ImportObject::Kind::Table, kRightSelect},
    {"TabStavSkladu", ImportObject::Kind::Table, kRightSelect | kRightInsert},
    {"GTABProductGroup", ImportObject::Kind::Table, kRightSelect},
    {"TabKvazby", ImportObject::Kind::Table, kRightSelect},
    {"TabKvazbyImp", ImportObject::Kind::Table, kRightSelect | kRightInsert | kRightUpdate | kRightDelete},
    {"TabZakazModif", ImportObject::Kind::Table, kRightSelect},
    {"TabZakazModifDilce", ImportObject::Kind::Table, kRightSelect},
    {"hp_InsertHlavickyOZ", ImportObject::Kind::Procedure, kRightExecute},
    {"hp_InsertPolozkyOZ", ImportObject::Kind::Procedure, kRightExecute},
    {"hp_VypCenOZPolozek_IDDokladu", ImportObject::Kind::Procedure, kRightExecute},
    {"hp_OZ_RegCislo_Autocislovanim", ImportObject::Kind::Procedure, kRightExecute},
    {"hp_KVazbyImport", ImportObject::Kind::Procedure, kRightExecute},
}};

// The program's own side table of the bill-of-materials import, which the import creates
// when it is missing and completes with the columns it lacks; the batch fills and empties it.
inline constexpr std::string_view kSideTable = "TabKvazbyImp_EXT";
inline constexpr std::array<std::string_view, 3> kSideTableColumns{"_Vyssi_NazevAnglicky", "_Vyssi_ProductGroupID",
                                                                   "_Vyssi_GTIN"};
inline constexpr unsigned kSideTableRights = kRightInsert | kRightDelete;

// The database's clock is taken as lying this many seconds ahead of Unix time, whatever the
// date: the list filter adds it, the export takes it off again.
inline constexpr std::int64_t kDatabaseClockOffset = 7200;

}  // namespace db
