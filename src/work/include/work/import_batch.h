// The import batch of one order: the side-table statement run before it, and the batch
// itself, written section by section from a checked order document. Pure text building.
#pragma once

#include <string>
#include <string_view>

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

// The batch's sections, each written into `out` after the sections before it, in the order
// write_import_batch gives.
void write_batch_head(BatchText& out);
// The whole import is one transaction of the session: all of the order or nothing.
void write_begin_transaction(BatchText& out);
void write_delivery_place(BatchText& out, const OrderDocument& order);
void write_contact_person(BatchText& out, const OrderDocument& order);
void write_header(BatchText& out, const OrderDocument& order, const ImportSettings& settings);
void write_header_completion(BatchText& out, const OrderDocument& order, const ImportSettings& settings);
void write_extension_record(BatchText& out, const OrderDocument& order);
void write_header_completion_end(BatchText& out);
void write_item_context(BatchText& out);
void write_ordinary_line(BatchText& out, const OrderItem& item);
// Before the first part: the final product, found or given its registration number.
void write_product_lookup(BatchText& out, const FinalProduct& product);
void write_part(BatchText& out, const OrderItem& item, const FinalProduct& product, double header_quantity,
                const ImportSettings& settings);
// After the item loop of an order with parts: its custom modification, found or imported,
// and the final product's line. `last_price` is the price text of the loop's last item.
void write_final_product(BatchText& out, const OrderDocument& order, const ImportSettings& settings,
                         std::string_view last_price);
void write_batch_end(BatchText& out);

// The whole batch, in the order of its sections.
void write_import_batch(BatchText& out, const OrderDocument& order, const ImportSettings& settings);
// The batch as the server receives it, in a buffer of its size.
std::string import_batch(const OrderDocument& order, const ImportSettings& settings);

// An exclusive application lock held until the transaction ends; a failure to get it (a
// time-out or a deadlock) goes to CHYBA with code 5. Part of a section.
void write_transaction_lock(BatchText& out, std::string_view resource);
// The insert of one document line and its ID into #PomTab_ZK, from "BEGIN Try" on; shared by
// ordinary lines and the final product's line. Part of a section.
void write_line_insert(BatchText& out, std::string_view price, std::string_view stock_record_id,
                       std::string_view quantity);

}  // namespace work
