#include "work/import_batch.h"

namespace work {

BatchText AssembleImportBatch(const OrderDocument& order, const ImportSettings& settings) {
  BatchText batch;
  batch.Set(BatchHead());
  batch.AppendSection(DeliveryPlaceSection(order));
  batch.AppendSection(ContactPersonSection(order));
  batch.AppendSection(HeaderSection(order, settings));
  for (const std::string& s : HeaderCompletionSections(order, settings)) batch.AppendSection(s);
  for (const std::string& s : ExtensionSections(order)) batch.AppendSection(s);
  batch.AppendSection(HeaderCompletionEnd());
  batch.AppendSection(ItemContextSection());
  bool PrvniVstup = true;
  for (const OrderItem& item : order.items) {
    if (!item.part) {
      batch.AppendSection(OrdinaryLineSection(item));
      continue;
    }
    if (PrvniVstup) {
      batch.AppendSection(ProductLookupSection(*order.final_product));
      PrvniVstup = false;
    }
    batch.AppendSection(PartSection(item, *order.final_product, order.dHlavMnoz(), settings));
  }
  if (!PrvniVstup) {
    for (const std::string& s : FinalProductSections(order, settings, order.items.back().cena)) {
      batch.AppendSection(s);
    }
  }
  batch.AppendSection(BatchEnd());
  return batch;
}

}  // namespace work
