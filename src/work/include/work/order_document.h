// The order document of `new-order` as the import reads it: every element looked up, checked
// and converted in the fixed order of tests, before any batch text exists.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_document.h"

namespace work {

// The document lacks something or carries a value the import must not send; what() says
// which.
class DocumentRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text element that is present but has no value where one is needed.
class MissingValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "V XML dávce chybí udaj: \"<name>\"" for a required element that is missing.
std::string missing_element_message(std::string_view name);

struct NewDeliveryPlace {
  std::string nazev, ulice, psc, mesto;  // texts
  std::string zeme;                      // number text
};

struct OrderItem {
  std::string karta, mnozstvi, cena;  // number texts as written
  double discount = 0;              // rabat as a number (0.1 = 10 %)
  bool part = false;                  // ovlivnujeMC "1": a part of the final product
  double cena_value = 0;              // parts only: cena as a number
};

// The final product of an order with parts; complete whenever it exists.
struct FinalProduct {
  std::string model, gtin, skupina, name_cs, name_en;
};

// Texts are the element values as written; number texts go into the batch unquoted and are
// plain numbers. An absent optional means the element is missing or empty.
struct OrderDocument {
  std::string kelmarId;
  std::string klient;
  std::optional<std::string> contact_person;  // <asm>: the contact person's number
  std::string mena;
  std::optional<std::string> poznamka, poznamka4;
  std::optional<std::string> doruceni_id;  // present (maybe empty) chooses an existing place
  NewDeliveryPlace new_place;              // read only without doruceni_id
  std::optional<double> mnozstvi;          // pieces of the final product
  std::optional<std::string> kampan;
  std::optional<std::string> model, gtin, skupina;
  std::optional<std::string> puvodniExpedicniPrikaz;  // pairing mark of an existing header
  std::vector<OrderItem> items;
  std::optional<FinalProduct> final_product;  // set when at least one item is a part

  double header_quantity() const { return mnozstvi.value_or(1.0); }
};

// Reads and checks the whole document. Throws DocumentRefused (missing element or a required
// number left empty, a number element that is not a plain number of at most 38 digits, an ID
// that is not whole, a converted value out of range, no pieces for the parts, incomplete
// product data), MissingValue (a needed text
// without value), platform::XmlError (a value that is not a single text) or
// ConvertError (a decimal that is not a number). The document is only read.
OrderDocument read_order_document(const platform::XmlDocument& doc);

}  // namespace work
