// The import batch of one order: the side-table statement run before it, and the batch
// itself, written section by section from a checked order document. Pure text building.
#pragma once

#include <string>
#include <string_view>

#include "work/batch_text.h"
#include "work/import_result.h"
#include "work/order_document.h"

namespace work {

// The settings the import takes from section Nastaveni.
struct ImportSettings {
  std::string warehouse;            // warehouse of the header, cost centre, final product's stock
  std::string document_series;      // document series of a new header
  std::string modification_series;  // series of custom modifications
  std::string unit_of_measure;      // unit of measure of a new final product
  // An order sent again is not imported again: an order without a pairing mark whose
  // kelmarId stands on an order header already gives that import's identifiers instead.
  bool one_order_per_kelmar_id = false;
};

// Prepares the bill-of-materials side table; runs on its own before the batch.
std::string side_table_statement();

// A trial of an order (check-order) holds all it does in one transaction that it rolls back,
// begun ahead of the side-table statement: nothing of it stays, the side table included.
inline constexpr std::string_view kBeginTrial = "BEGIN TRAN\r";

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

// Whether an earlier import of the order is looked for ahead of its batch: with
// one_order_per_kelmar_id, for an order without a pairing mark (one with a mark finds its
// header by the mark, as specified).
bool checks_earlier_import(const OrderDocument& order, const ImportSettings& settings);
// The statement ahead of the batch, in the same request: it begins the import's transaction
// (the batch's own BEGIN TRAN nests in it), takes an exclusive application lock named for the
// kelmarId that the transaction holds, so that two sends of one order are decided one after
// the other, and looks for an order header with that kelmarId (NavaznaObjednavka). Found, it
// returns the header's ID, order number and delivery place (that of the header when the
// document asks for a new one, else empty) with the first column kEarlierImportColumn, and
// ends the request: the batch does not run. A lock it cannot get is an error (RAISERROR).
void write_earlier_import_check(BatchText& out, const OrderDocument& order);

// What the server receives for the order, in a buffer of its size: the earlier import's
// check when checks_earlier_import, then the batch.
std::string import_batch(const OrderDocument& order, const ImportSettings& settings);

// An exclusive application lock held until the transaction ends; a failure to get it (a
// time-out or a deadlock) goes to CHYBA with code 5. Part of a section.
void write_transaction_lock(BatchText& out, std::string_view resource);
// The insert of one document line and its ID into #PomTab_ZK, from "BEGIN Try" on; shared by
// ordinary lines and the final product's line. Part of a section.
void write_line_insert(BatchText& out, std::string_view price, std::string_view stock_record_id,
                       std::string_view quantity);

}  // namespace work
