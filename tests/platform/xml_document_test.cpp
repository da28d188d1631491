#include "platform/xml_document.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/process.h"

namespace {

using platform::XmlDocument;
using platform::XmlError;
using platform::XmlNode;
using platform::XmlNodeKind;

struct Loaded {
  testsupport::TempDir dir;
  XmlDocument doc;
  explicit Loaded(const std::string& bytes) {
    const auto path = dir.path() / "doc.xml";
    testsupport::write_file(path, bytes);
    doc = XmlDocument::load(path);
  }
  XmlNode root() const {
    for (const XmlNode& n : doc.top_level()) {
      if (n.kind() == XmlNodeKind::Element) return n;
    }
    throw std::runtime_error("no root");
  }
};

// The message of the XmlError that loading `bytes` throws; "" when it loads.
std::string load_error(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "doc.xml", bytes);
  try {
    XmlDocument::load(dir / "doc.xml");
  } catch (const XmlError& e) {
    return e.what();
  }
  return "";
}

// Wine has the Windows build's tests run by its own XmlLite.
bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string utf16_bytes(std::u16string_view text, bool big_endian) {
  std::string out;
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST(XmlDocumentValue, FollowsTheValueRules) {
  struct Case {
    const char* xml;
    std::optional<std::string> value;  // nullopt with throws=false: no value
    bool throws = false;
  };
  const Case cases[] = {
      {"<a>x</a>", "x"},
      {"<a/>", std::nullopt},
      {"<a></a>", std::nullopt},
      {"<a><![CDATA[x<y]]></a>", "x<y"},
      {"<a><![CDATA[]]></a>", std::nullopt},
      {"<a>  </a>", "  "},
      {"<a> <![CDATA[x]]>\n</a>", "x"},
      {"<a>&amp;&lt;&#x159;</a>", "&<\xC5\x99"},
      {"<a><b>x</b></a>", std::nullopt, true},
      {"<a>x<!--c--></a>", std::nullopt, true},
      {"<a><!--c--></a>", std::nullopt, true},
      {"<a>x<![CDATA[y]]></a>", std::nullopt, true},
      {"<a><?pi x?></a>", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Loaded l(c.xml);
    if (c.throws) {
      EXPECT_THROW(l.root().value(), XmlError);
    } else {
      EXPECT_EQ(l.root().value(), c.value);
    }
  }
}

TEST(XmlDocumentValue, EntitiesOfADtdAreNeverExpanded) {
  // Both readers refuse a DTD; were one read, its entity would have to stay a reference,
  // which is not text.
  testsupport::TempDir dir;
  testsupport::write_file(dir / "doc.xml", "<!DOCTYPE a [<!ENTITY e \"1 OR 1=1\">]><a>&e;</a>");
  XmlDocument doc;
  try {
    doc = XmlDocument::load(dir / "doc.xml");
  } catch (const XmlError&) {
    return;
  }
  EXPECT_THROW(doc.top_level().back().value(), XmlError);
}

TEST(XmlDocumentChildren, LayoutBlanksAreNotNodesButCommentsAre) {
  Loaded l("<a>\n  <b/>\n  <!-- c -->\n  <b>2</b>\n  text\n</a>");
  const std::vector<XmlNode> kids = l.root().children();
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0].kind(), XmlNodeKind::Element);
  EXPECT_EQ(kids[1].kind(), XmlNodeKind::Comment);
  EXPECT_EQ(kids[2].value(), "2");
  EXPECT_EQ(kids[3].kind(), XmlNodeKind::Text);
}

TEST(XmlDocumentChildren, LookupIsByExactNameAmongDirectChildrenFirstWins) {
  Loaded l(
      "<a xmlns:p=\"urn:x\"><B>0</B><c><b>deep</b></c><p:b>pre</p:b><b>1</b><b>2</b></a>");
  const XmlNode a = l.root();
  ASSERT_TRUE(a.has_child("b"));
  EXPECT_EQ(a.first_child("b")->value(), "1");
  EXPECT_EQ(a.first_child("p:b")->value(), "pre");
  EXPECT_FALSE(a.has_child("x"));
  EXPECT_EQ(a.first_child("B")->value(), "0");
}

TEST(XmlDocumentAttributes, ReadsByName) {
  Loaded l("<a lang=\"cs\" x=\"\"/>");
  EXPECT_EQ(l.root().attribute("lang"), "cs");
  EXPECT_EQ(l.root().attribute("x"), "");
  EXPECT_EQ(l.root().attribute("Lang"), std::nullopt);
}

TEST(XmlDocumentEncoding, DeclarationAndByteOrderMarkAreHonoured) {
  const std::string text = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
  // "Příliš žluťoučký kůň" in windows-1250 bytes.
  const std::string cp1250 = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2";
  struct Case {
    const char* name;
    std::string bytes;
    std::string value = "";  // the text when not "Příliš žluťoučký kůň"
  };
  auto utf16 = [](bool big_endian) {
    const std::u16string u = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>P\u0159\u00edli\u0161 "
                       u"\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148</a>";
    std::string out = big_endian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t c : u) {
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  auto without_mark = [](std::string bytes) { return bytes.substr(2); };
  const std::u16string declaring_utf8 = u"<?xml version='1.0' encoding='utf-8'?><a>P\u0159\u00edli\u0161 "
                                        u"\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148</a>";
  const Case cases[] = {
      {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>" + cp1250 + "</a>"},
      {"cp1250 spelled otherwise", "<?xml version=\"1.0\" encoding=\"CP1250\"?><a>" + cp1250 + "</a>"},
      {"iso-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>P\xF8\xEDli\xB9</a>",
       "P\xC3\xB8\xC3\xADli\xC2\xB9"},
      {"utf-8 declared with BOM", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + text + "</a>"},
      {"utf-16le declaring utf-8", "\xFF\xFE" + utf16_bytes(declaring_utf8, false)},
      {"utf-16be without mark declaring utf-8", utf16_bytes(declaring_utf8, true)},
      {"iso-8859-2", "<?xml version='1.0' encoding='ISO-8859-2'?>\n<a>P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2</a>"},
      {"utf-8 default", "<a>" + text + "</a>"},
      {"utf-8 with BOM", "\xEF\xBB\xBF<a>" + text + "</a>"},
      {"utf-16le", utf16(false)},
      {"utf-16be", utf16(true)},
      {"utf-16le without mark", without_mark(utf16(false))},
      {"utf-16be without mark", without_mark(utf16(true))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l(c.bytes);
    EXPECT_EQ(l.root().value(), c.value.empty() ? text : c.value);
  }
}

// Every encoding but UTF-8 is decoded before the document is parsed: what cannot be decoded,
// or is declared otherwise than it is written, is refused, never read as something else. An
// error found after decoding is reported at its line in the document.
TEST(XmlDocumentEncoding, WhatCannotBeDecodedOrContradictsItselfIsRefused) {
  const std::u16string broken = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\n\u0159</b>";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // part of the message
  };
  const Case cases[] = {
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><a/>",
       "unsupported encoding no-such-encoding (řádek 1)"},
      {"not an encoding name", "<?xml version=\"1.0\" encoding=\"ISO-8859-2//IGNORE\"?><a>\xF8</a>", "(řádek 1)"},
      {"an empty encoding name", "<?xml version=\"1.0\" encoding=\"\"?><a/>", "(řádek 1)"},
      {"utf-8 mark, windows-1250 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\xC5\x99</a>",
       "(řádek 1)"},
      {"utf-8 mark, utf-16 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "(řádek 1)"},
      {"utf-16 mark, windows-1250 declared",
       "\xFF\xFE" + utf16_bytes(u"<?xml version=\"1.0\" encoding=\"windows-1250\"?><a/>", false), "(řádek 1)"},
      {"utf-16 without mark, iso-8859-2 declared",
       utf16_bytes(u"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a/>", true), "(řádek 1)"},
      {"utf-16le mark, utf-16be declared",
       "\xFF\xFE" + utf16_bytes(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><a/>", false), "(řádek 1)"},
      {"8-bit text labelled utf-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC5\x99</a>", "(řádek 1)"},
      {"utf-16 with a lone surrogate", "\xFF\xFE" + utf16_bytes(u"<a>\xD800</a>", false), ""},
      {"utf-16 cut in a character", "\xFF\xFE" + utf16_bytes(u"<a/>", false) + "<", ""},
      {"windows-1250 with a broken tag on line 3",
       "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a>\n\xF8</b>", "(řádek 3)"},
      {"utf-16 with a broken tag on line 3", "\xFE\xFF" + utf16_bytes(broken, true), "(řádek 3)"},
#ifndef _WIN32
      // Windows decodes such bytes by its own tables.
      {"a byte windows-1250 does not define", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x81</a>", ""},
      {"a byte us-ascii does not define", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>", ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = load_error(c.bytes);
    EXPECT_EQ(error.rfind("XML dávku nelze načíst: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(XmlDocumentLoad, FailuresAreReported) {
  testsupport::TempDir dir;
  const auto bad = dir.path() / "bad.xml";
  testsupport::write_file(bad, "<a><b></a>");
  try {
    XmlDocument::load(bad);
    FAIL() << "no error";
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("XML dávku nelze načíst"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("řádek 1"), std::string::npos) << e.what();
  }
  EXPECT_THROW(XmlDocument::load(dir.path() / "missing.xml"), XmlError);
  EXPECT_TRUE(XmlDocument().top_level().empty());
}

// One table for both readers: expat on Linux and XmlLite on Windows, whose build runs these
// tests too. Each document is read, or refused with exactly this reason and line, and a
// broken one ends with an error, never with a reader that keeps reading (Wine's XmlLite
// returned empty nodes forever at a truncated end).
TEST(XmlDocumentLoad, BothReadersReadAndRefuseTheSameDocumentsAlike) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // after "XML dávku nelze načíst: "; empty: the document is read
    // Wine's XmlLite, which runs the Windows build's tests here, reads it; Windows' refuses it.
    bool wine_reads = false;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      // What XML allows before the root, in every encoding: blanks and line breaks (without a
      // declaration too), comments, instructions.
      {"a line break first", "\n<a/>", ""},
      {"a blank first", " <a>x</a>", ""},
      {"blank lines first", "\r\n\r\n<a>x</a>", ""},
      {"a line break after the byte-order mark", "\xEF\xBB\xBF\n<a/>", ""},
      {"UTF-16LE, a line break first", "\xFF\xFE" + utf16_bytes(u"\n<a>\u0159</a>", false), ""},
      {"UTF-16BE, a blank first", "\xFE\xFF" + utf16_bytes(u" <a>\u0159</a>", true), ""},
      {"windows-1250, blank lines after the declaration",
       "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n\r\n<a>\xF8</a>", ""},
      {"a comment and an instruction first", "<!-- c --><?pi x?>\n<a/>", ""},
      {"blanks and a comment after the root", "<a>x</a>  \n<!-- c -->\n", ""},
      {"XML 1.1 declared", "<?xml version=\"1.1\"?><a/>", ""},
      // Refused by shared checks, before either parser.
      {"empty", "", "the document is empty"},
      {"blanks only", " \r\n\t", "the document is empty"},
      {"the byte-order mark only", "\xEF\xBB\xBF", "the document is empty"},
      {"a declaration only", "<?xml version=\"1.0\"?>\n", "the document has no root element"},
      {"no markup", "objednavka", "the document has no root element"},
      {"a NUL byte in a value", "<a>" + nul + "</a>", "a character that XML does not allow (řádek 1)"},
      {"a NUL byte after the root", "<a/>\n\n" + nul, "a character that XML does not allow (řádek 3)"},
      {"a control character", "<a>\x01</a>", "a character that XML does not allow (řádek 1)"},
      {"U+FFFF", "<a>\xEF\xBF\xBF</a>", "a character that XML does not allow (řádek 1)"},
      {"not UTF-8", "<a>\n\r\n\xC5</a>", "the document is not valid UTF-8 (řádek 3)"},
      {"not UTF-8: a lone continuation byte", "<a>\x80</a>", "the document is not valid UTF-8 (řádek 1)"},
      {"not UTF-8: an overlong form", "<a>\xC0\xAF</a>", "the document is not valid UTF-8 (řádek 1)"},
      {"not UTF-8: a surrogate", "<a>\xED\xA0\x80</a>", "the document is not valid UTF-8 (řádek 1)"},
      // Refused by the parser, in shared words.
      {"unclosed", "<objednavka>\n  <hlavicka>\n    ", "the document ends too early (řádek 3)"},
      {"cut in a tag", "<objednavka><hlavicka><kelmarId>K1</kel", "the document ends too early (řádek 1)"},
      {"cut in a comment", "<a>\n<!-- x </a>", "the document ends too early (řádek 2)"},
      {"cut in a CDATA section", "<a><![CDATA[x</a>", "the document ends too early (řádek 1)"},
      {"an end tag that does not match", "<a>\n<b></a>", "an end tag does not match its start tag (řádek 2)"},
      {"text after the root", "<a/>junk", "text or elements after the root element (řádek 1)"},
      {"a second root", "<a/>\n<b/>", "text or elements after the root element (řádek 2)"},
      {"a declaration after the root", "<a/>\n<?xml version=\"1.0\"?>", "text or elements after the root element (řádek 2)"},
      {"an attribute twice", "<a x='1' x='2'/>", "an attribute is given twice (řádek 1)"},
      {"a blank before the declaration", " <?xml version=\"1.0\"?><a/>", "the document is not well-formed XML (řádek 1)"},
      {"XML 2.0 declared", "<?xml version=\"2.0\"?><a/>", "the document is not well-formed XML (řádek 1)"},
      {"an attribute without quotes", "<a b=c/>", "the document is not well-formed XML (řádek 1)"},
      {"\"<\" in an attribute", "<a x='<'/>", "the document is not well-formed XML (řádek 1)"},
      {"\"]]>\" in text", "<a>]]></a>", "the document is not well-formed XML (řádek 1)"},
      {"\"--\" in a comment", "<a><!-- a -- b --></a>", "the document is not well-formed XML (řádek 1)"},
      {"an entity that is not declared", "<a>&e;</a>", "an entity that is not declared (řádek 1)", true},
      {"a prefix that is not declared", "<p:a/>", "a namespace prefix that is not declared (řádek 1)", true},
      {"a lone \"&\"", "<a>&</a>", "the document is not well-formed XML (řádek 1)", true},
      {"a reference to NUL", "<a>&#0;</a>", "the document is not well-formed XML (řádek 1)", true},
      {"a name that starts with a digit", "<1a/>", "the document is not well-formed XML (řádek 1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wine_reads && running_under_wine()) continue;
    EXPECT_EQ(load_error(c.bytes), c.error.empty() ? "" : "XML dávku nelze načíst: " + c.error);
  }
}

// Neither reader reads a DTD: it would bring entities (text that is not in the elements, and
// a way to blow up memory) and references to other files.
TEST(XmlDocumentLoad, ADocumentWithADtdIsRefused) {
  const std::string cases[] = {
      "<!DOCTYPE a><a/>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><a>&c;&c;&c;&c;&c;&c;</a>",
      "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"/etc/hostname\"> %p;]><a/>",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(load_error(bytes).rfind("XML dávku nelze načíst: ", 0), 0u);
  }
}

TEST(XmlDocumentLoad, ElementsNestUpToTheLimit) {
  auto nested = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return open + close;
  };
  EXPECT_EQ(load_error(nested(platform::kMaxElementDepth)), "");
  EXPECT_EQ(load_error(nested(platform::kMaxElementDepth + 1)).rfind("XML dávku nelze načíst: ", 0), 0u);
  // Far deeper than any parser's stack, and than tearing the tree down one level per call.
  EXPECT_EQ(load_error(nested(100000)).rfind("XML dávku nelze načíst: ", 0), 0u);
}

TEST(XmlDocumentLoad, ExternalEntitiesAreNeverRead) {
  testsupport::TempDir dir;
  const auto secret = dir.path() / "secret.txt";
  testsupport::write_file(secret, "SECRET");
  const std::string xml = "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret.string() +
                          "\">]><a>&e;</a>";
  const auto path = dir.path() / "doc.xml";
  testsupport::write_file(path, xml);
  XmlDocument doc;
  try {
    doc = XmlDocument::load(path);
  } catch (const XmlError& e) {
    EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
    return;
  }
  const XmlNode a = doc.top_level().back();
  try {
    const auto v = a.value();
    EXPECT_NE(v.value_or(""), "SECRET");
  } catch (const XmlError&) {
  }
}

}  // namespace

