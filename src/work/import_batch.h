// The import batch of one order: the side-table statement run before it, and the batch
// itself, assembled section by section from a checked order document. Pure text building.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "work/batch_text.h"
#include "work/order_document.h"

namespace work {

// The four settings the import takes from section Nastaveni.
struct ImportSettings {
  std::string SkladO;      // warehouse of the header, cost centre, final product's stock
  std::string RadaDokO;    // document series of a new header
  std::string RadaTPV;     // series of custom modifications
  std::string MJEvidence;  // unit of measure of a new final product
};

// Prepares the bill-of-materials side table; runs on its own before the batch.
std::string SideTableStatement();

// Sections, each the pieces that one append adds (see BatchText::AppendSection).
std::string BatchHead();  // set as the text, not appended
std::string DeliveryPlaceSection(const OrderDocument& order);
std::string ContactPersonSection(const OrderDocument& order);
std::string HeaderSection(const OrderDocument& order, const ImportSettings& settings);
std::vector<std::string> HeaderCompletionSections(const OrderDocument& order,
                                                  const ImportSettings& settings);
std::vector<std::string> ExtensionSections(const OrderDocument& order);
std::string HeaderCompletionEnd();
std::string ItemContextSection();
// The insert of one document line and its ID into #PomTab_ZK, from "BEGIN Try" on; shared
// by ordinary lines and the final product's line.
std::string LineInsertPieces(std::string_view cena, std::string_view IDZboSklad,
                             std::string_view mnozstvi);
std::string OrdinaryLineSection(const OrderItem& item);
std::string ProductLookupSection(const FinalProduct& product);
std::string PartSection(const OrderItem& item, const FinalProduct& product, double dHlavMnoz,
                        const ImportSettings& settings);
// The five sections after the item loop; `last_cena` is the cena text of the loop's last item.
std::vector<std::string> FinalProductSections(const OrderDocument& order,
                                              const ImportSettings& settings,
                                              const std::string& last_cena);
std::string BatchEnd();

// The whole batch, in the order of its sections.
BatchText AssembleImportBatch(const OrderDocument& order, const ImportSettings& settings);

}  // namespace work
