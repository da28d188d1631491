#include "work/import_batch.h"

namespace work {

void write_import_batch(BatchText& out, const OrderDocument& order, const ImportSettings& settings) {
  write_batch_head(out);
  write_begin_transaction(out);
  write_delivery_place(out, order);
  write_contact_person(out, order);
  write_header(out, order, settings);
  write_header_completion(out, order, settings);
  write_extension_record(out, order);
  write_header_completion_end(out);
  write_item_context(out);
  bool first_part = true;
  for (const OrderItem& item : order.items) {
    if (!item.part) {
      write_ordinary_line(out, item);
      continue;
    }
    if (first_part) {
      write_product_lookup(out, *order.final_product);
      first_part = false;
    }
    write_part(out, item, *order.final_product, order.header_quantity(), settings);
  }
  if (!first_part) write_final_product(out, order, settings, order.items.back().price);
  write_batch_end(out);
}

namespace {

void write_import_request(BatchText& out, const OrderDocument& order, const ImportSettings& settings) {
  if (checks_earlier_import(order, settings)) write_earlier_import_check(out, order);
  write_import_batch(out, order, settings);
}

}  // namespace

std::string import_batch(const OrderDocument& order, const ImportSettings& settings) {
  BatchText measured = BatchText::measuring();
  write_import_request(measured, order, settings);
  measured.finish();
  BatchText batch;
  batch.reserve(measured.size());
  write_import_request(batch, order, settings);
  return batch.take();
}

}  // namespace work
