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

// A delivery place the import creates (<doruceni> without <id>).
struct NewDeliveryPlace {
  std::string name;        // <nazev>
  std::string street;      // <ulice>
  std::string postcode;    // <psc>
  std::string town;        // <mesto>
  std::string country_id;  // <zeme>: number text
};

// One line of the order (<polozka>).
struct OrderItem {
  // Number texts as written.
  std::string stock_record_id;  // <karta>: the line's stock record (TabStavSkladu)
  std::string quantity;         // <mnozstvi>
  std::string price;            // <cena>: the unit price
  double discount = 0;          // <rabat> as a number (0.1 = 10 %)
  bool part = false;            // <ovlivnujeMC> "1": a part of the final product
  double price_value = 0;       // parts only: the price as a number
};

// The final product of an order with parts; complete whenever it exists.
struct FinalProduct {
  std::string model;          // <produkt><model>
  std::string gtin;           // <gtin>
  std::string product_group;  // <skupina>
  std::string czech_name;     // <nazvy><nazev lang="cs">
  std::string english_name;   // <nazev lang="en">
};

// Texts are the element values as written; number texts go into the batch unquoted and are
// plain numbers. An absent optional means the element is missing or empty.
struct OrderDocument {
  std::string order_system_id;                // <kelmarId>: the order's ID in the order system
  std::string customer;                       // <odberatel><klient>: organisation number
  std::optional<std::string> contact_person;  // <odberatel><asm>: the contact person's number
  std::string currency_id;                    // <mena>
  std::optional<std::string> note;            // <poznamka>
  std::optional<std::string> second_note;     // <poznamka4>
  // <doruceni><id>: an existing delivery place's organisation number; present (maybe
  // empty) it chooses that place.
  std::optional<std::string> delivery_place;
  NewDeliveryPlace new_place;                 // the other children of <doruceni>, without <id>
  std::optional<double> product_pieces;       // <mnozstvi>: pieces of the final product
  std::optional<std::string> campaign;        // <kampan>
  std::optional<std::string> model, gtin;     // <produkt><model>, <gtin>
  std::optional<std::string> product_group;   // <produkt><skupina>
  std::optional<std::string> pairing_mark;    // <puvodniExpedicniPrikaz>: of an existing header
  std::vector<OrderItem> items;               // <polozky>
  std::optional<FinalProduct> final_product;  // set when at least one item is a part

  double header_quantity() const { return product_pieces.value_or(1.0); }
};

// Reads and checks the whole document. Throws DocumentRefused (missing element or a required
// number left empty, a number element that is not a plain number of at most 38 digits, an ID
// that is not whole, a converted value out of range, no pieces for the parts, incomplete
// product data), MissingValue (a needed text
// without value), platform::XmlError (a value that is not a single text) or
// ConvertError (a decimal that is not a number). The document is only read.
OrderDocument read_order_document(const platform::XmlDocument& doc);

}  // namespace work
