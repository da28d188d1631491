// Values of the ERP's data that the import batch writes as they stand, as T-SQL literals:
// their meaning is the ERP's, and each has its name here.
#pragma once

#include <string_view>

namespace work {

// The goods group (TabKmenZbozi.SkupZbo) of final products.
inline constexpr std::string_view kFinalProductGoodsGroup = "N'C09'";
// The customs tariff number (TabKmenZbozi.CelniNomenklatura) of every final product.
inline constexpr std::string_view kFinalProductCustomsCode = "N'94029000'";
// The code of a product's first custom modification in a series; the next ones count on in
// three digits.
inline constexpr std::string_view kFirstModificationCode = "N'001'";
// The movement kind (DruhPohybu) of an order's header and lines.
inline constexpr std::string_view kOrderMovementKind = "9";
// The discount settings (TabPohybyZbozi.NastaveniSlev) of every line the import writes.
inline constexpr std::string_view kLineDiscountSettings = "4689";
// The entry price kind (VstupniCena) of prices in a foreign currency: a line's price is then
// JCbezDaniVal, and a header's lines take it.
inline constexpr std::string_view kForeignCurrencyEntryPrice = "4";

}  // namespace work
