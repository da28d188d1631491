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

ProductField read_product_field(const XmlNode& produkt, const char* name, const char* empty_problem) {
  std::optional<XmlNode> node = produkt.first_child(name);
  if (!node) return {std::nullopt, missing_element_message(name)};
  std::optional<std::string> v = node->value();
  if (!v) return {std::nullopt, empty_problem};
  return {v, {}};
}

// The product as the header gives it; its problems count only once a part needs it.
struct ProductData {
  ProductField model, gtin, skupina;
  std::optional<XmlNode> name_cs, name_en;
};

ProductData read_product(const XmlNode& hlavicka) {
  ProductData p;
  // Nothing can be read without it; refused like any other missing element.
  const XmlNode produkt = required(hlavicka, "produkt");
  p.model = read_product_field(produkt, "model", "modelové číslo není vyplněno.");
  p.gtin = read_product_field(produkt, "gtin", "GTIN není vyplněn.");
  p.skupina = read_product_field(produkt, "skupina", "produktová skupina není vyplněna.");

  const XmlNode nazvy = required(produkt, "nazvy");
  if (nazvy.has_child("nazev")) {
    for (const XmlNode& n : nazvy.children()) {
      if (n.kind() != platform::XmlNodeKind::Element) continue;
      const std::optional<std::string> lang = n.attribute("lang");
      if (lang == "cs") p.name_cs = n;
      if (lang == "en") p.name_en = n;
    }
  }
  return p;
}

// The final product, needed from the first part on: refused unless the header gives all of it.
FinalProduct final_product(const ProductData& p) {
  for (const ProductField* f : {&p.model, &p.gtin, &p.skupina}) {
    if (!f->value) throw DocumentRefused(f->problem);
  }
  if (!p.name_cs) refuse("český název produktu není vyplněn.");
  if (!p.name_en) refuse("anglický název produktu není vyplněn.");
  return FinalProduct{*p.model.value, *p.gtin.value, *p.skupina.value, text(*p.name_cs), text(*p.name_en)};
}

void read_items(const XmlNode& root, const ProductData& product, OrderDocument& out) {
  const XmlNode polozky = required(root, "polozky");
  for (const XmlNode& polozka : polozky.children()) {
    required(polozky, "polozka");
    required(polozka, "sklad");
    const XmlNode karta = required(polozka, "karta");
    const XmlNode item_mnozstvi = required(polozka, "mnozstvi");
    const XmlNode cena = required(polozka, "cena");
    const XmlNode rabat = required(polozka, "rabat");
    OrderItem item;
    // Written back as per cent: rabat x 100.
    item.discount = decimal(rabat, rabat.value().value_or(""), 100);
    const XmlNode ovlivnujeMC = required(polozka, "ovlivnujeMC");
    item.part = ovlivnujeMC.value() == "1";

    if (item.part && !out.final_product) out.final_product = final_product(product);
    item.cena = required_number(cena);
    item.karta = identifier(karta);
    item.mnozstvi = required_number(item_mnozstvi);
    if (item.part) item.cena_value = text::parse_real(item.cena);
    out.items.push_back(std::move(item));
  }
}

// The parts are divided by the pieces of the final product, whose line takes their prices
// summed.
void check_final_product_numbers(const OrderDocument& out) {
  if (out.mnozstvi == 0.0) refuse_value("je nulové množství", "mnozstvi");
  double sum = 0;
  for (const OrderItem& item : out.items) sum += item.part ? item.cena_value : 0;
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

  const XmlNode hlavicka = required(root, "hlavicka");
  const XmlNode kelmarId = required(hlavicka, "kelmarId");
  const XmlNode odberatel = required(hlavicka, "odberatel");
  const XmlNode klient = required(odberatel, "klient");
  const std::optional<XmlNode> asm_node = odberatel.first_child("asm");
  const bool has_contact = asm_node && asm_node->value();
  const XmlNode mena = required(hlavicka, "mena");
  out.poznamka = optional_value(hlavicka, "poznamka");
  out.poznamka4 = optional_value(hlavicka, "poznamka4");

  const XmlNode doruceni = required(hlavicka, "doruceni");
  const std::optional<XmlNode> doruceni_id = doruceni.first_child("id");
  std::optional<XmlNode> zeme;
  if (!doruceni_id) {
    const XmlNode nazev = required(doruceni, "nazev");
    const XmlNode ulice = required(doruceni, "ulice");
    const XmlNode psc = required(doruceni, "psc");
    const XmlNode mesto = required(doruceni, "mesto");
    zeme = required(doruceni, "zeme");
    out.new_place.nazev = text(nazev);
    out.new_place.ulice = text(ulice);
    out.new_place.psc = text(psc);
    out.new_place.mesto = text(mesto);
  }

  const std::optional<XmlNode> mnozstvi = hlavicka.first_child("mnozstvi");
  const bool has_quantity = mnozstvi && mnozstvi->value();
  out.kampan = optional_value(hlavicka, "kampan");

  const ProductData product = read_product(hlavicka);
  out.model = product.model.value;
  out.gtin = product.gtin.value;
  out.skupina = product.skupina.value;

  out.puvodniExpedicniPrikaz = optional_value(hlavicka, "puvodniExpedicniPrikaz");

  // Values in the order the batch sections use them.
  if (doruceni_id) {
    out.doruceni_id = identifier(*doruceni_id);
  } else {
    out.new_place.zeme = identifier(*zeme);
  }
  out.klient = identifier(klient);
  if (has_contact) {
    out.contact_person = number(*asm_node);
    if (out.contact_person->find('.') != std::string::npos) refuse_value("není celé číslo", "asm");
  }
  out.mena = identifier(mena);
  out.kelmarId = text(kelmarId);
  if (has_quantity) out.mnozstvi = decimal(*mnozstvi, *mnozstvi->value());

  read_items(root, product, out);
  if (out.final_product) check_final_product_numbers(out);
  return out;
}

}  // namespace work
