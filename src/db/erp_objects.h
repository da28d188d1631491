// The objects of the ERP database that the program relies on, named in one place.
#pragma once

#include <string_view>

namespace erp {

// Views exported by the list actions.
inline constexpr std::string_view kViewClients = "hvw_ClientsOrganizace";
inline constexpr std::string_view kViewDeliveryAddresses = "hvw_Delivery_Addresses";
inline constexpr std::string_view kViewStockCards = "hvw_Stock_Cards_SkladoveKarty";
inline constexpr std::string_view kViewOrders = "hvw_Orders_ObjednavkyZakazky";
inline constexpr std::string_view kViewCurrencies = "hvw_Molvar_Currencies_CisMeny";
inline constexpr std::string_view kViewCountries = "hvw_Molvar_Countries_CisZemi";
inline constexpr std::string_view kColumnUpdated = "CasAktualizace";

// Tables read and written by the import batch.
inline constexpr std::string_view kTabOrganisations = "TabCisOrg";
inline constexpr std::string_view kTabCountries = "TabZeme";
inline constexpr std::string_view kTabCurrencies = "TabKodMen";
inline constexpr std::string_view kTabContacts = "TabCisKOs";
inline constexpr std::string_view kTabDocuments = "TabDokladyZbozi";
inline constexpr std::string_view kTabDocumentsExt = "TabDokladyZbozi_EXT";
inline constexpr std::string_view kTabDocumentKinds = "TabDruhDokZbo";
inline constexpr std::string_view kTabDocumentLines = "TabPohybyZbozi";
inline constexpr std::string_view kTabGoodsCards = "TabKmenZbozi";
inline constexpr std::string_view kTabGoodsGroups = "TabSkupinyZbozi";
inline constexpr std::string_view kTabStockRecords = "TabStavSkladu";
inline constexpr std::string_view kTabProductGroups = "GTABProductGroup";
inline constexpr std::string_view kTabBillsOfMaterial = "TabKvazby";
inline constexpr std::string_view kTabBillImport = "TabKvazbyImp";
inline constexpr std::string_view kTabBillImportExt = "TabKvazbyImp_EXT";
inline constexpr std::string_view kTabModifications = "TabZakazModif";
inline constexpr std::string_view kTabModificationParts = "TabZakazModifDilce";

// Stored procedures called by the import batch.
inline constexpr std::string_view kProcInsertHeader = "hp_InsertHlavickyOZ";
inline constexpr std::string_view kProcInsertLine = "hp_InsertPolozkyOZ";
inline constexpr std::string_view kProcRecalculate = "hp_VypCenOZPolozek_IDDokladu";
inline constexpr std::string_view kProcDeleteDocument = "hp_SmazDokladOZ";
inline constexpr std::string_view kProcNextRegNumber = "hp_OZ_RegCislo_Autocislovanim";
inline constexpr std::string_view kProcBillImport = "hp_KVazbyImport";

}  // namespace erp
