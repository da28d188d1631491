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
  std::string warehouse;            // warehouse of the header, cost centre, final product's stock
  std::string document_series;      // document series of a new header
  std::string modification_series;  // series of custom modifications
  std::string unit_of_measure;      // unit of measure of a new final product
};

// Prepares the bill-of-materials side table; runs on its own before the batch.
std::string side_table_statement();

// Sections, each the pieces that one append adds (see BatchText::append_section).
std::string batch_head();  // set as the text, not appended
// The whole import is one transaction of the session: all of the order or nothing.
std::string begin_transaction_section();
// An exclusive application lock held until the transaction ends; a failure to get it (a
// time-out or a deadlock) goes to CHYBA with code 5.
std::string transaction_lock(std::string_view resource);
std::string delivery_place_section(const OrderDocument& order);
std::string contact_person_section(const OrderDocument& order);
std::string header_section(const OrderDocument& order, const ImportSettings& settings);
std::vector<std::string> header_completion_sections(const OrderDocument& order,
                                                  const ImportSettings& settings);
std::vector<std::string> extension_sections(const OrderDocument& order);
std::string header_completion_end();
std::string item_context_section();
// The insert of one document line and its ID into #PomTab_ZK, from "BEGIN Try" on; shared
// by ordinary lines and the final product's line.
std::string line_insert_pieces(std::string_view price, std::string_view stock_record_id,
                               std::string_view quantity);
std::string ordinary_line_section(const OrderItem& item);
std::string product_lookup_section(const FinalProduct& product);
std::string part_section(const OrderItem& item, const FinalProduct& product, double header_quantity,
                        const ImportSettings& settings);
// The five sections after the item loop; `last_price` is the price text (cena) of the loop's last item.
std::vector<std::string> final_product_sections(const OrderDocument& order,
                                              const ImportSettings& settings,
                                              const std::string& last_price);
std::string batch_end();

// The whole batch, in the order of its sections.
BatchText assemble_import_batch(const OrderDocument& order, const ImportSettings& settings);

}  // namespace work
