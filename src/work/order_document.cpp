#include "work/order_document.h"

#include "db/sql_literals.h"

namespace work {
namespace {

using platform::XmlNode;

[[noreturn]] void Refuse(const std::string& message) { throw DocumentRefused("ERROR3 " + message); }

// The first child of that name, or the document is refused naming it.
XmlNode Required(const XmlNode& parent, const std::string& name) {
  std::optional<XmlNode> child = parent.first_child(name);
  if (!child) Refuse(MissingElementMessage(name));
  return *child;
}

// The value of an optional element; missing and empty are the same.
std::optional<std::string> Optional(const XmlNode& parent, const char* name) {
  std::optional<XmlNode> child = parent.first_child(name);
  if (!child) return std::nullopt;
  return child->value();
}

std::string Text(const XmlNode& node) {
  std::optional<std::string> v = node.value();
  if (!v) throw MissingValue("Údaj \"" + node.name() + "\" v XML dávce není vyplněn");
  return *v;
}

// A number element goes into the batch unquoted, so anything but a plain number (optional
// "-", digits, optionally "." and digits) would be SQL of the document's making.
bool IsPlainNumber(const std::string& s) {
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

std::string Number(const XmlNode& node) {
  std::string v = node.value().value_or("");
  if (!v.empty() && !IsPlainNumber(v)) {
    Refuse("V XML dávce není číslo v údaji: \"" + node.name() + "\"");
  }
  return v;
}

// Product data is tested with the header but only needed by parts of a final product; a
// problem is kept as the status it will give.
struct ProductField {
  std::optional<std::string> value;
  std::string problem;
};

ProductField ReadProductField(const XmlNode& produkt, const char* name, const char* empty_status) {
  std::optional<XmlNode> node = produkt.first_child(name);
  if (!node) return {std::nullopt, "ERROR3 " + MissingElementMessage(name)};
  std::optional<std::string> v = node->value();
  if (!v) return {std::nullopt, empty_status};
  return {v, {}};
}

}  // namespace

std::string MissingElementMessage(const std::string& name) {
  return "V XML dávce chybí udaj: \"" + name + "\"";
}

OrderDocument ReadOrderDocument(const platform::XmlDocument& doc) {
  OrderDocument out;

  std::optional<XmlNode> root;
  for (const XmlNode& n : doc.top_level()) {
    if (n.kind() == platform::XmlNodeKind::element && n.name() == "objednavka") {
      root = n;
      break;
    }
  }
  if (!root) Refuse(MissingElementMessage("objednavka"));

  const XmlNode hlavicka = Required(*root, "hlavicka");
  const XmlNode kelmarId = Required(hlavicka, "kelmarId");
  const XmlNode odberatel = Required(hlavicka, "odberatel");
  const XmlNode klient = Required(odberatel, "klient");
  const std::optional<XmlNode> asm_ = odberatel.first_child("asm");
  const bool uzivatelOK = asm_ && asm_->value();
  const XmlNode mena = Required(hlavicka, "mena");
  out.poznamka = Optional(hlavicka, "poznamka");
  out.poznamka4 = Optional(hlavicka, "poznamka4");

  const XmlNode doruceni = Required(hlavicka, "doruceni");
  const std::optional<XmlNode> doruceni_id = doruceni.first_child("id");
  std::optional<XmlNode> zeme;
  if (!doruceni_id) {
    const XmlNode nazev = Required(doruceni, "nazev");
    const XmlNode ulice = Required(doruceni, "ulice");
    const XmlNode psc = Required(doruceni, "psc");
    const XmlNode mesto = Required(doruceni, "mesto");
    zeme = Required(doruceni, "zeme");
    out.new_place.nazev = Text(nazev);
    out.new_place.ulice = Text(ulice);
    out.new_place.psc = Text(psc);
    out.new_place.mesto = Text(mesto);
  }

  const std::optional<XmlNode> mnozstvi = hlavicka.first_child("mnozstvi");
  const bool Hla_MnozstviOK = mnozstvi && mnozstvi->value();
  out.kampan = Optional(hlavicka, "kampan");

  // Nothing can be read without it; refused like any other missing element.
  const XmlNode produkt = Required(hlavicka, "produkt");
  const ProductField model = ReadProductField(produkt, "model", "ERROR3 modelové číslo není vyplněno.");
  const ProductField gtin = ReadProductField(produkt, "gtin", "ERROR3 GTIN není vyplněn.");
  const ProductField skupina =
      ReadProductField(produkt, "skupina", "ERROR3 produktová skupina není vyplněna.");
  out.model = model.value;
  out.gtin = gtin.value;
  out.skupina = skupina.value;

  const XmlNode nazvy = Required(produkt, "nazvy");
  std::optional<XmlNode> name_cs, name_en;
  if (nazvy.has_child("nazev")) {
    for (const XmlNode& n : nazvy.children()) {
      if (n.kind() != platform::XmlNodeKind::element) continue;
      const std::optional<std::string> lang = n.attribute("lang");
      if (lang == "cs") name_cs = n;
      if (lang == "en") name_en = n;
    }
  }

  out.puvodniExpedicniPrikaz = Optional(hlavicka, "puvodniExpedicniPrikaz");

  // Values in the order the batch sections use them.
  if (doruceni_id) {
    out.doruceni_id = Number(*doruceni_id);
  } else {
    out.new_place.zeme = Number(*zeme);
  }
  out.klient = Number(klient);
  if (uzivatelOK) out.asm_ = Number(*asm_);
  out.mena = Number(mena);
  out.kelmarId = Text(kelmarId);
  if (Hla_MnozstviOK) out.mnozstvi = db::SQLStrToReal(*mnozstvi->value());

  const XmlNode polozky = Required(*root, "polozky");
  for (const XmlNode& polozka : polozky.children()) {
    Required(polozky, "polozka");
    Required(polozka, "sklad");
    const XmlNode karta = Required(polozka, "karta");
    const XmlNode item_mnozstvi = Required(polozka, "mnozstvi");
    const XmlNode cena = Required(polozka, "cena");
    const XmlNode rabat = Required(polozka, "rabat");
    OrderItem item;
    item.RABAT_SINL = db::SQLStrToReal(rabat.value().value_or(""));
    const XmlNode ovlivnujeMC = Required(polozka, "ovlivnujeMC");
    item.part = ovlivnujeMC.value() == "1";

    if (item.part && !out.final_product) {
      for (const ProductField* f : {&model, &gtin, &skupina}) {
        if (!f->value) throw DocumentRefused(f->problem);
      }
      if (!name_cs) Refuse("český název produktu není vyplněn.");
      if (!name_en) Refuse("anglický název produktu není vyplněn.");
      out.final_product = FinalProduct{*model.value, *gtin.value, *skupina.value,
                                       Text(*name_cs), Text(*name_en)};
    }
    item.cena = Number(cena);
    item.karta = Number(karta);
    item.mnozstvi = Number(item_mnozstvi);
    if (item.part) item.cena_value = db::SQLStrToReal(item.cena);
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace work
