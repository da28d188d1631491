#include "work/order_document.h"

#include <gtest/gtest.h>

#include "text/numbers.h"
#include "support/process.h"

namespace {

using work::DocumentRefused;
using work::MissingValue;
using work::OrderDocument;

// A complete order: new delivery place, an ordinary item and two parts of a final product.
const std::string kOrder = R"(<?xml version="1.0" encoding="UTF-8"?>
<objednavka>
  <hlavicka>
    <kelmarId>K-1</kelmarId>
    <odberatel><klient>100</klient><asm>7</asm></odberatel>
    <mena>1</mena>
    <poznamka>Pozn</poznamka>
    <poznamka4>P4</poznamka4>
    <doruceni>
      <nazev>Nový</nazev><ulice>Ulice 1</ulice><psc>110 00</psc><mesto>Praha</mesto><zeme>3</zeme>
    </doruceni>
    <mnozstvi>2,5</mnozstvi>
    <kampan>Jaro</kampan>
    <produkt>
      <model>M-1</model><gtin>8590000000001</gtin><skupina>PG1</skupina>
      <nazvy><nazev lang="cs">Stůl</nazev><nazev lang="en">Table</nazev></nazvy>
    </produkt>
    <puvodniExpedicniPrikaz>EP-1</puvodniExpedicniPrikaz>
  </hlavicka>
  <polozky>
    <polozka><sklad>1</sklad><karta>11</karta><mnozstvi>2</mnozstvi><cena>10.5</cena><rabat>0,15</rabat><ovlivnujeMC>0</ovlivnujeMC></polozka>
    <polozka><sklad>1</sklad><karta>12</karta><mnozstvi>3</mnozstvi><cena>20</cena><rabat>1</rabat><ovlivnujeMC>1</ovlivnujeMC></polozka>
    <polozka><sklad>1</sklad><karta>13</karta><mnozstvi>1</mnozstvi><cena>30</cena><rabat>0.1</rabat><ovlivnujeMC>1</ovlivnujeMC></polozka>
  </polozky>
</objednavka>)";

// `doc` with every occurrence of `from` (which must occur) replaced by `to`.
std::string replaced_everywhere(std::string doc, const std::string& from, const std::string& to) {
  const std::size_t first = doc.find(from);
  if (first == std::string::npos) throw std::logic_error("fixture lacks " + from);
  for (std::size_t p = first; p != std::string::npos; p = doc.find(from, p + to.size())) {
    doc.replace(p, from.size(), to);
  }
  return doc;
}

OrderDocument read_xml(const std::string& xml) {
  testsupport::TempDir dir;
  testsupport::write_file(dir.path() / "o.xml", xml);
  return work::read_order_document(platform::XmlDocument::load(dir.path() / "o.xml"));
}

std::string refusal_of(const std::string& xml) {
  try {
    read_xml(xml);
  } catch (const DocumentRefused& e) {
    return e.what();
  }
  return "(accepted)";
}

std::string missing(const std::string& name) {
  return "V XML dávce chybí udaj: \"" + name + "\"";
}

TEST(OrderDocumentRead, ReadsEveryValueOfACompleteOrder) {
  const OrderDocument o = read_xml(kOrder);
  EXPECT_EQ(o.order_system_id, "K-1");
  EXPECT_EQ(o.customer, "100");
  EXPECT_EQ(o.contact_person, "7");
  EXPECT_EQ(o.currency_id, "1");
  EXPECT_EQ(o.note, "Pozn");
  EXPECT_EQ(o.second_note, "P4");
  EXPECT_FALSE(o.delivery_place);
  EXPECT_EQ(o.new_place.name, "Nový");
  EXPECT_EQ(o.new_place.postcode, "110 00");
  EXPECT_EQ(o.new_place.country_id, "3");
  EXPECT_EQ(o.product_pieces, 2.5);
  EXPECT_EQ(o.campaign, "Jaro");
  EXPECT_EQ(o.pairing_mark, "EP-1");
  ASSERT_EQ(o.items.size(), 3u);
  EXPECT_FALSE(o.items[0].part);
  EXPECT_EQ(o.items[0].price, "10.5");
  EXPECT_DOUBLE_EQ(o.items[0].discount, 0.15);
  EXPECT_TRUE(o.items[1].part);
  EXPECT_EQ(o.items[1].price_value, 20);
  ASSERT_TRUE(o.final_product);
  EXPECT_EQ(o.final_product->czech_name, "Stůl");
  EXPECT_EQ(o.final_product->english_name, "Table");
}

TEST(OrderDocumentRead, EmptyOptionalElementsAreAbsent) {
  std::string xml = kOrder;
  for (const char* e : {"asm", "poznamka", "poznamka4", "mnozstvi", "kampan",
                        "puvodniExpedicniPrikaz"}) {
    const std::string open = std::string("<") + e + ">";
    const std::size_t p = xml.find(open);
    xml.replace(p, xml.find('<', p + 1) - p, open);  // the element keeps no text
  }
  const OrderDocument o = read_xml(xml);
  EXPECT_FALSE(o.contact_person);
  EXPECT_FALSE(o.note);
  EXPECT_FALSE(o.second_note);
  EXPECT_FALSE(o.product_pieces);
  EXPECT_EQ(o.header_quantity(), 1.0);
  EXPECT_FALSE(o.campaign);
  EXPECT_FALSE(o.pairing_mark);
}

TEST(OrderDocumentRead, MissingRequiredElementsAreNamedInTheOrderOfTests) {
  struct Case {
    std::string xml;
    std::string status;
  };
  const std::string item0 =
      "<polozka><sklad>1</sklad><karta>11</karta><mnozstvi>2</mnozstvi><cena>10.5</cena>"
      "<rabat>0,15</rabat><ovlivnujeMC>0</ovlivnujeMC></polozka>";
  const Case cases[] = {
      {replaced_everywhere(kOrder, "objednavka>", "order>"), missing("objednavka")},
      {replaced_everywhere(kOrder, "hlavicka>", "Hlavicka>"), missing("hlavicka")},
      {replaced_everywhere(kOrder, "<kelmarId>K-1</kelmarId>", ""), missing("kelmarId")},
      {replaced_everywhere(kOrder, "odberatel>", "x>"), missing("odberatel")},
      {replaced_everywhere(kOrder, "<klient>100</klient>", ""), missing("klient")},
      {replaced_everywhere(kOrder, "<mena>1</mena>", ""), missing("mena")},
      {replaced_everywhere(kOrder, "doruceni>", "x>"), missing("doruceni")},
      {replaced_everywhere(kOrder, "<nazev>Nový</nazev>", ""), missing("nazev")},
      {replaced_everywhere(kOrder, "<ulice>Ulice 1</ulice>", ""), missing("ulice")},
      {replaced_everywhere(kOrder, "<psc>110 00</psc>", ""), missing("psc")},
      {replaced_everywhere(kOrder, "<mesto>Praha</mesto>", ""), missing("mesto")},
      {replaced_everywhere(kOrder, "<zeme>3</zeme>", ""), missing("zeme")},
      {replaced_everywhere(kOrder, "produkt>", "x>"), missing("produkt")},
      {replaced_everywhere(kOrder, "nazvy>", "x>"), missing("nazvy")},
      {replaced_everywhere(kOrder, "polozky>", "x>"), missing("polozky")},
      {replaced_everywhere(kOrder, "<sklad>1</sklad><karta>11</karta>", "<karta>11</karta>"), missing("sklad")},
      {replaced_everywhere(kOrder, "<karta>12</karta>", ""), missing("karta")},
      {replaced_everywhere(kOrder, "<mnozstvi>3</mnozstvi>", ""), missing("mnozstvi")},
      {replaced_everywhere(kOrder, "<cena>30</cena>", ""), missing("cena")},
      {replaced_everywhere(kOrder, "<rabat>1</rabat>", ""), missing("rabat")},
      {replaced_everywhere(kOrder, "<ovlivnujeMC>0</ovlivnujeMC>", ""), missing("ovlivnujeMC")},
      // Every child of polozky is an item, tested only for a polozka somewhere in polozky.
      {replaced_everywhere(kOrder, item0, "<!-- x -->" + item0), missing("sklad")},
      {replaced_everywhere(replaced_everywhere(kOrder, "<polozka>", "<radek>"), "</polozka>", "</radek>"),
       missing("polozka")},
      // The first failing test decides.
      {replaced_everywhere(replaced_everywhere(kOrder, "<kelmarId>K-1</kelmarId>", ""), "polozky>", "x>"), missing("kelmarId")},
      {replaced_everywhere(replaced_everywhere(kOrder, "<mena>1</mena>", ""), "<klient>100", "<klient>1;"), missing("mena")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(refusal_of(c.xml), c.status);
  }
}

TEST(OrderDocumentRead, ExistingDeliveryPlaceSkipsTheNewPlaceElements) {
  const std::string xml = replaced_everywhere(kOrder, "<nazev>Nový</nazev><ulice>Ulice 1</ulice>", "<id>55</id>");
  const OrderDocument o = read_xml(xml);
  EXPECT_EQ(o.delivery_place, "55");
  EXPECT_EQ(o.new_place.name, "");
  EXPECT_EQ(o.new_place.country_id, "");
  // An empty id still chooses the existing-place branch, where it is missing.
  EXPECT_EQ(refusal_of(replaced_everywhere(xml, "<id>55</id>", "<id/>")), missing("id"));
}

TEST(OrderDocumentRead, ValueFailuresComeAtTheirPlaceInTheOrder) {
  // kelmarId is read before polozky is tested.
  EXPECT_THROW(read_xml(replaced_everywhere(replaced_everywhere(kOrder, "<kelmarId>K-1</kelmarId>", "<kelmarId/>"), "polozky>",
                         "x>")),
               MissingValue);
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<nazev>Nový</nazev>", "<nazev></nazev>")), MissingValue);
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<rabat>1</rabat>", "<rabat/>")), text::ConvertError);
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<rabat>1</rabat>", "<rabat>1.2.3</rabat>")), text::ConvertError);
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<mnozstvi>2,5</mnozstvi>", "<mnozstvi>x</mnozstvi>")),
               text::ConvertError);
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<kelmarId>K-1</kelmarId>", "<kelmarId>K<b/></kelmarId>")),
               platform::XmlError);
  // An empty price is a missing one, of a part or of an ordinary line.
  EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, "<cena>30</cena>", "<cena/>")), missing("cena"));
  EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, "<cena>10.5</cena>", "<cena/>")), missing("cena"));
}

TEST(OrderDocumentRead, NumberElementsRefuseAnythingButPlainNumbers) {
  struct Case {
    const char* from;
    const char* to_prefix;  // the element's opening tag; the bad text follows
    const char* name;
  };
  const Case cases[] = {
      {"<klient>100</klient>", "<klient>", "klient"},
      {"<asm>7</asm>", "<asm>", "asm"},
      {"<mena>1</mena>", "<mena>", "mena"},
      {"<zeme>3</zeme>", "<zeme>", "zeme"},
      {"<karta>11</karta>", "<karta>", "karta"},
      {"<mnozstvi>2</mnozstvi>", "<mnozstvi>", "mnozstvi"},
      {"<cena>10.5</cena>", "<cena>", "cena"},
      {"<cena>30</cena>", "<cena>", "cena"},
  };
  for (const char* bad : {"1; DELETE TabCisOrg --", "1)", "1e3", " 1", "1,5", "-", "1.", ".5",
                          "0x10", "1 OR 1=1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " = " + bad);
      const std::string end = std::string("</") + (c.to_prefix + 1);
      EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, c.from, c.to_prefix + std::string(bad) + end)),
                std::string("V XML dávce není číslo v údaji: \"") + c.name + "\"");
    }
  }
  const std::string with_id =
      replaced_everywhere(kOrder, "<nazev>Nový</nazev>", "<id>1;SELECT 1</id><nazev>Nový</nazev>");
  EXPECT_EQ(refusal_of(with_id), "V XML dávce není číslo v údaji: \"id\"");

  for (const char* good : {"0", "-12", "12.50", "007"}) {
    EXPECT_EQ(read_xml(replaced_everywhere(kOrder, "<cena>10.5</cena>", std::string("<cena>") + good + "</cena>")).items[0].price, good);
  }
}

// What the server would refuse or misread, refused before anything is sent.
TEST(OrderDocumentRead, StricterChecksRefuseBeforeAnythingIsSent) {
  const std::string digits38(38, '9');
  struct Case {
    std::string from, to, status;
  } cases[] = {
      // identifiers are whole numbers: 101.7 is not customer 101
      {"<klient>100</klient>", "<klient>101.7</klient>", "není celé číslo v údaji: \"klient\""},
      {"<asm>7</asm>", "<asm>7.5</asm>", "není celé číslo v údaji: \"asm\""},
      {"<mena>1</mena>", "<mena>1.0</mena>", "není celé číslo v údaji: \"mena\""},
      {"<zeme>3</zeme>", "<zeme>3.2</zeme>", "není celé číslo v údaji: \"zeme\""},
      {"<karta>11</karta>", "<karta>11.5</karta>", "není celé číslo v údaji: \"karta\""},
      // SQL Server refuses a literal of more than 38 digits
      {"<cena>10.5</cena>", "<cena>" + digits38 + "9</cena>", "je číslo mimo rozsah v údaji: \"cena\""},
      {"<cena>10.5</cena>", "<cena>0.0" + digits38 + "</cena>", "je číslo mimo rozsah v údaji: \"cena\""},
      {"<karta>11</karta>", "<karta>-0" + digits38 + "1</karta>", "je číslo mimo rozsah v údaji: \"karta\""},
      // present but empty is missing
      {"<klient>100</klient>", "<klient/>", "chybí udaj: \"klient\""},
      {"<mena>1</mena>", "<mena></mena>", "chybí udaj: \"mena\""},
      {"<zeme>3</zeme>", "<zeme/>", "chybí udaj: \"zeme\""},
      {"<karta>11</karta>", "<karta/>", "chybí udaj: \"karta\""},
      {"<mnozstvi>2</mnozstvi>", "<mnozstvi/>", "chybí udaj: \"mnozstvi\""},
      // numbers written back into the batch must be finite and fit a decimal(38)
      {"<rabat>0,15</rabat>", "<rabat>1e307</rabat>", "je číslo mimo rozsah v údaji: \"rabat\""},
      {"<rabat>0,15</rabat>", "<rabat>1e36</rabat>", "je číslo mimo rozsah v údaji: \"rabat\""},
      {"<rabat>0,15</rabat>", "<rabat>1E9223372036854775807</rabat>", "je číslo mimo rozsah v údaji: \"rabat\""},
      {"<mnozstvi>2,5</mnozstvi>", "<mnozstvi>-1e400</mnozstvi>", "je číslo mimo rozsah v údaji: \"mnozstvi\""},
      // the parts are divided by the pieces
      {"<mnozstvi>2,5</mnozstvi>", "<mnozstvi>0</mnozstvi>", "je nulové množství v údaji: \"mnozstvi\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, c.from, c.to)), "V XML dávce " + c.status) << c.to;
  }
  // What stays allowed: 38 digits, a tiny discount, no pieces when there is no part.
  EXPECT_EQ(read_xml(replaced_everywhere(kOrder, "<cena>10.5</cena>", "<cena>" + digits38 + "</cena>")).items[0].price, digits38);
  EXPECT_EQ(read_xml(replaced_everywhere(kOrder, "<rabat>0,15</rabat>", "<rabat>1e-300</rabat>")).items[0].discount, 1e-300);
  const std::string no_parts = replaced_everywhere(kOrder, "<ovlivnujeMC>1</ovlivnujeMC>", "<ovlivnujeMC>0</ovlivnujeMC>");
  EXPECT_EQ(read_xml(replaced_everywhere(no_parts, "<mnozstvi>2,5</mnozstvi>", "<mnozstvi>0</mnozstvi>")).product_pieces, 0.0);
}

TEST(OrderDocumentRead, ADocumentBeyondTheLimitIsRefusedUnread) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir.path() / "big.xml";
  testsupport::write_file(file, kOrder + std::string(platform::kMaxDocumentBytes, ' '));
  EXPECT_THROW(platform::XmlDocument::load(file), platform::XmlDocumentTooLarge);
  // Exactly at the limit it is read.
  testsupport::write_file(file, kOrder + std::string(platform::kMaxDocumentBytes - kOrder.size(), ' '));
  EXPECT_FALSE(platform::XmlDocument::load(file).top_level().empty());
}

TEST(OrderDocumentRead, ProductDataIsRequiredOnlyByParts) {
  const std::string no_parts = replaced_everywhere(kOrder, "<ovlivnujeMC>1</ovlivnujeMC>", "<ovlivnujeMC>01</ovlivnujeMC>");
  struct Case {
    std::string from, to, status;
  };
  const Case cases[] = {
      {"<model>M-1</model>", "", missing("model")},
      {"<model>M-1</model>", "<model/>", "modelové číslo není vyplněno."},
      {"<gtin>8590000000001</gtin>", "", missing("gtin")},
      {"<gtin>8590000000001</gtin>", "<gtin></gtin>", "GTIN není vyplněn."},
      {"<skupina>PG1</skupina>", "", missing("skupina")},
      {"<skupina>PG1</skupina>", "<skupina/>", "produktová skupina není vyplněna."},
      {"<model>M-1</model><gtin>8590000000001</gtin>", "<gtin/>", missing("model")},
      {"<nazev lang=\"cs\">Stůl</nazev>", "", "český název produktu není vyplněn."},
      {"<nazev lang=\"en\">Table</nazev>", "<nazev lang=\"de\">Tisch</nazev>",
       "anglický název produktu není vyplněn."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, c.from, c.to)), c.status);
    const OrderDocument o = read_xml(replaced_everywhere(no_parts, c.from, c.to));
    EXPECT_FALSE(o.final_product);
    EXPECT_FALSE(o.items[1].part);
  }
  // An empty name is a value failure, once a part needs it.
  EXPECT_THROW(read_xml(replaced_everywhere(kOrder, "<nazev lang=\"en\">Table</nazev>", "<nazev lang=\"en\"/>")),
               MissingValue);
}

TEST(OrderDocumentRead, NamesByLangLaterWinsOtherChildrenIgnored) {
  const OrderDocument o = read_xml(replaced_everywhere(
      kOrder, "<nazev lang=\"en\">Table</nazev>",
      "<nazev lang=\"en\">Table</nazev><!--c--><jmeno lang=\"cs\">Stolek</jmeno><nazev>x</nazev>"));
  EXPECT_EQ(o.final_product->czech_name, "Stolek");
  EXPECT_EQ(o.final_product->english_name, "Table");
  // Without any child named nazev, no names are read at all.
  EXPECT_EQ(refusal_of(replaced_everywhere(kOrder, "<nazev lang=\"cs\">Stůl</nazev><nazev lang=\"en\">Table</nazev>",
                           "<jmeno lang=\"cs\">Stůl</jmeno><jmeno lang=\"en\">Table</jmeno>")),
            "český název produktu není vyplněn.");
}

TEST(OrderDocumentRead, ItemsAreEveryChildOfPolozky) {
  const std::string empty = replaced_everywhere(kOrder, kOrder.substr(kOrder.find("<polozky>"),
                                                       kOrder.find("</polozky>") - kOrder.find("<polozky>")),
                                 "<polozky>");
  EXPECT_TRUE(read_xml(empty).items.empty());

  const std::string extra =
      replaced_everywhere(kOrder, "</polozky>",
           "<jina><sklad/><karta>9</karta><mnozstvi>1</mnozstvi><cena>1</cena><rabat>0</rabat>"
           "<ovlivnujeMC/></jina></polozky>");
  const OrderDocument o = read_xml(extra);
  ASSERT_EQ(o.items.size(), 4u);
  EXPECT_EQ(o.items[3].stock_record_id, "9");
  EXPECT_FALSE(o.items[3].part);

  for (const char* flag : {"01", "2", "true", " 1"}) {
    EXPECT_FALSE(read_xml(replaced_everywhere(kOrder, "<ovlivnujeMC>1</ovlivnujeMC>",
                           std::string("<ovlivnujeMC>") + flag + "</ovlivnujeMC>"))
                     .final_product);
  }
}

}  // namespace
