#include "work/order_document.h"

#include "db/sql_literals.h"
#include "text/numbers.h"

#include <cmath>

namespace work {
namespace {

using platform::XmlNode;

[[noreturn]] void refuse(const std::string& message) { throw DocumentRefused(message); }

// The first child of that name, or the document is refused naming it.
XmlNode required(const XmlNode& parent, std::string_view name) {
  std::optional<XmlNode> child = parent.first_child(name);
  if (!child) refuse(missing_element_message(name));
  return *child;
}

// The value of an optional element; missing and empty are the same.
std::optional<std::string> optional_value(const XmlNode& parent, const char* name) {
  std::optional<XmlNode> child = parent.first_child(name);
  if (!child) return std::nullopt;
  return child->value();
}

std::string text(const XmlNode& node) {
  std::optional<std::string> v = node.value();
  if (!v) throw MissingValue("Údaj \"" + std::string(node.name()) + "\" v XML dávce není vyplněn");
  return *v;
}

// A number element goes into the batch unquoted, so anything but a plain number (optional
// "-", digits, optionally "." and digits) would be SQL of the document's making.
bool is_plain_number(const std::string& s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

[[noreturn]] void refuse_value(const char* what, std::string_view name) {
  refuse(std::string("V XML dávce ") + what + " v údaji: \"" + std::string(name) + "\"");
}

// The digits SQL Server counts in a number literal: the whole part without leading zeros,
// and every digit after the point.
std::size_t literal_precision(const std::string& s) {
  const std::size_t start = s.find_first_not_of("-0");
  if (start == std::string::npos) return 1;
  return s.size() - start - (s.find('.', start) == std::string::npos ? 0 : 1);
}

// SQL Server refuses a literal of more than 38 digits (1007), and the whole batch with it.
constexpr std::size_t kMaxLiteralDigits = 38;
// Every number the import writes back into the batch must fit a decimal(38) column.
constexpr double kMaxWrittenNumber = 1e38;

std::string number(const XmlNode& node) {
  std::string v = node.value().value_or("");
  if (v.empty()) return v;
  if (!is_plain_number(v)) refuse_value("není číslo", node.name());
  if (literal_precision(v) > kMaxLiteralDigits) refuse_value("je číslo mimo rozsah", node.name());
  return v;
}

// A number the batch needs: present but empty is as good as missing.
std::string required_number(const XmlNode& node) {
  std::string v = number(node);
  if (v.empty()) refuse(missing_element_message(node.name()));
  return v;
}

// The ID of a row of the ERP: a whole number.
std::string identifier(const XmlNode& node) {
  std::string v = required_number(node);
  if (v.find('.') != std::string::npos) refuse_value("není celé číslo", node.name());
  return v;
}

// A value the import turns into a number and writes back into the batch; `scale` is what it
// is multiplied by first. Text that is not a number stays a conversion failure.
double decimal(const XmlNode& node, const std::string& value, double scale = 1) {
  double v = 0;
  try {
    v = text::parse_real(value);
  } catch (const text::NumberOutOfRange&) {
    refuse_value("je číslo mimo rozsah", node.name());
  }
  if (!(std::fabs(v * scale) < kMaxWrittenNumber)) refuse_value("je číslo mimo rozsah", node.name());
  return v;
}

// Product data is tested with the header but only needed by parts of a final product; a
// problem is kept as the refusal it will give.
struct ProductField {
  std::optional<std::string> value;
  std::string problem;
};

ProductField read_product_field(const XmlNode& product, const char* name, const char* empty_problem) {
  std::optional<XmlNode> node = product.first_child(name);
  if (!node) return {std::nullopt, missing_element_message(name)};
  std::optional<std::string> v = node->value();
  if (!v) return {std::nullopt, empty_problem};
  return {v, {}};
}

// The product as the header gives it; its problems count only once a part needs it.
struct ProductData {
  ProductField model, gtin, group;
  std::optional<XmlNode> czech_name, english_name;
};

ProductData read_product(const XmlNode& header) {
  ProductData p;
  // Nothing can be read without it; refused like any other missing element.
  const XmlNode product = required(header, "produkt");
  p.model = read_product_field(product, "model", "modelové číslo není vyplněno.");
  p.gtin = read_product_field(product, "gtin", "GTIN není vyplněn.");
  p.group = read_product_field(product, "skupina", "produktová skupina není vyplněna.");

  const XmlNode names = required(product, "nazvy");
  if (names.has_child("nazev")) {
    for (const XmlNode& n : names.children()) {
      if (n.kind() != platform::XmlNodeKind::Element) continue;
      const std::optional<std::string> lang = n.attribute("lang");
      if (lang == "cs") p.czech_name = n;
      if (lang == "en") p.english_name = n;
    }
  }
  return p;
}

// The final product, needed from the first part on: refused unless the header gives all of it.
FinalProduct final_product(const ProductData& p) {
  for (const ProductField* f : {&p.model, &p.gtin, &p.group}) {
    if (!f->value) throw DocumentRefused(f->problem);
  }
  if (!p.czech_name) refuse("český název produktu není vyplněn.");
  if (!p.english_name) refuse("anglický název produktu není vyplněn.");
  return FinalProduct{*p.model.value, *p.gtin.value, *p.group.value, text(*p.czech_name), text(*p.english_name)};
}

void read_items(const XmlNode& root, const ProductData& product, OrderDocument& out) {
  const XmlNode lines = required(root, "polozky");
  const std::vector<XmlNode> children = lines.children();
  out.items.reserve(children.size());
  for (const XmlNode& line : children) {
    required(lines, "polozka");
    required(line, "sklad");
    const XmlNode stock_record = required(line, "karta");
    const XmlNode quantity = required(line, "mnozstvi");
    const XmlNode price = required(line, "cena");
    const XmlNode discount = required(line, "rabat");
    OrderItem item;
    // Written back as per cent: rabat x 100.
    item.discount = decimal(discount, discount.value().value_or(""), 100);
    item.part = required(line, "ovlivnujeMC").value() == "1";

    if (item.part && !out.final_product) out.final_product = final_product(product);
    item.price = required_number(price);
    item.stock_record_id = identifier(stock_record);
    item.quantity = required_number(quantity);
    if (item.part) item.price_value = text::parse_real(item.price);
    out.items.push_back(std::move(item));
  }
}

// The parts are divided by the pieces of the final product, whose line takes their prices
// summed.
void check_final_product_numbers(const OrderDocument& out) {
  if (out.product_pieces == 0.0) refuse_value("je nulové množství", "mnozstvi");
  double sum = 0;
  for (const OrderItem& item : out.items) sum += item.part ? item.price_value : 0;
  if (!(std::fabs(sum) < kMaxWrittenNumber)) refuse_value("je číslo mimo rozsah", "cena");
}

XmlNode document_root(const platform::XmlDocument& doc) {
  for (const XmlNode& n : doc.top_level()) {
    if (n.kind() == platform::XmlNodeKind::Element && n.name() == "objednavka") return n;
  }
  refuse(missing_element_message("objednavka"));
}

}  // namespace

std::string missing_element_message(std::string_view name) {
  return "V XML dávce chybí udaj: \"" + std::string(name) + "\"";
}

OrderDocument read_order_document(const platform::XmlDocument& doc) {
  OrderDocument out;
  const XmlNode root = document_root(doc);

  const XmlNode header = required(root, "hlavicka");
  const XmlNode order_system_id = required(header, "kelmarId");
  const XmlNode customer = required(header, "odberatel");
  const XmlNode customer_number = required(customer, "klient");
  const std::optional<XmlNode> contact_person = customer.first_child("asm");
  const bool has_contact = contact_person && contact_person->value();
  const XmlNode currency = required(header, "mena");
  out.note = optional_value(header, "poznamka");
  out.second_note = optional_value(header, "poznamka4");

  const XmlNode delivery = required(header, "doruceni");
  const std::optional<XmlNode> delivery_place = delivery.first_child("id");
  std::optional<XmlNode> country;
  if (!delivery_place) {
    const XmlNode name = required(delivery, "nazev");
    const XmlNode street = required(delivery, "ulice");
    const XmlNode postcode = required(delivery, "psc");
    const XmlNode town = required(delivery, "mesto");
    country = required(delivery, "zeme");
    out.new_place.name = text(name);
    out.new_place.street = text(street);
    out.new_place.postcode = text(postcode);
    out.new_place.town = text(town);
  }

  const std::optional<XmlNode> pieces = header.first_child("mnozstvi");
  const bool has_pieces = pieces && pieces->value();
  out.campaign = optional_value(header, "kampan");

  const ProductData product = read_product(header);
  out.model = product.model.value;
  out.gtin = product.gtin.value;
  out.product_group = product.group.value;

  out.pairing_mark = optional_value(header, "puvodniExpedicniPrikaz");

  // Values in the order the batch sections use them.
  if (delivery_place) {
    out.delivery_place = identifier(*delivery_place);
  } else {
    out.new_place.country_id = identifier(*country);
  }
  out.customer = identifier(customer_number);
  if (has_contact) {
    out.contact_person = number(*contact_person);
    if (out.contact_person->find('.') != std::string::npos) refuse_value("není celé číslo", "asm");
  }
  out.currency_id = identifier(currency);
  out.order_system_id = text(order_system_id);
  if (has_pieces) out.product_pieces = decimal(*pieces, *pieces->value());

  read_items(root, product, out);
  if (out.final_product) check_final_product_numbers(out);
  return out;
}

}  // namespace work
