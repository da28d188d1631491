// The XML reader over expat: the parser's events build the tree that XmlNode views. expat is
// linked, not loaded on demand: it is small and brings no other library along. It is always
// given UTF-8 (xml_encoding.h decodes every other encoding), so that every encoding the
// system converts is read, not only the four expat knows.
#include <expat.h>

#include <exception>
#include <type_traits>

#include "platform/xml_document.h"
#include "platform/xml_encoding.h"
#include "platform/xml_text.h"
#include "platform/xml_tree.h"

namespace platform {
namespace {

// Between the parts of a name when namespaces are checked: "uri sep local sep prefix". A
// control character that XML allows in no name and no namespace name.
constexpr XML_Char kNamespaceSeparator = '\x01';

// The name as written, from expat's "uri sep local sep prefix" ("local" outside any namespace,
// "uri sep local" in a default one).
std::string written_name(const XML_Char* name) {
  const std::string_view s(name);
  const std::size_t first = s.find(kNamespaceSeparator);
  if (first == std::string_view::npos) return std::string(s);
  const std::size_t second = s.find(kNamespaceSeparator, first + 1);
  const std::string_view local = s.substr(first + 1, second - first - 1);
  if (second == std::string_view::npos) return std::string(local);
  return std::string(s.substr(second + 1)) + ":" + std::string(local);
}

// expat's error in the words both readers use.
XmlFault fault_of(XML_Error error, bool root_opened) {
  switch (error) {
    case XML_ERROR_NO_ELEMENTS:
      return root_opened ? XmlFault::EndsTooEarly : XmlFault::NoRootElement;
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
    case XML_ERROR_PARTIAL_CHAR:
      return XmlFault::EndsTooEarly;
    case XML_ERROR_TAG_MISMATCH: return XmlFault::EndTagMismatch;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return XmlFault::AfterRootElement;
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return XmlFault::RepeatedAttribute;
    case XML_ERROR_UNDEFINED_ENTITY: return XmlFault::UndeclaredEntity;
    case XML_ERROR_UNBOUND_PREFIX: return XmlFault::UndeclaredPrefix;
    default: return XmlFault::NotWellFormed;
  }
}

struct FreeParser {
  void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, FreeParser>;

// Receives expat's events. A handler must not throw through expat's C frames: what goes
// wrong in one stops the parser and is thrown once expat has returned.
class ExpatTreeBuilder {
 public:
  ExpatTreeBuilder(XML_Parser parser, std::string_view text) : parser_(parser), text_(text), tree_(text) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &ExpatTreeBuilder::on_start, &ExpatTreeBuilder::on_end);
    XML_SetCharacterDataHandler(parser, &ExpatTreeBuilder::on_text);
    XML_SetCdataSectionHandler(parser, &ExpatTreeBuilder::on_cdata_start, &ExpatTreeBuilder::on_cdata_end);
    XML_SetCommentHandler(parser, &ExpatTreeBuilder::on_comment);
    XML_SetProcessingInstructionHandler(parser, &ExpatTreeBuilder::on_instruction);
    // Order documents have no DTD: one would bring entity declarations (text that is not
    // in the elements, and a way to blow up memory) and references to other files.
    XML_SetStartDoctypeDeclHandler(parser, &ExpatTreeBuilder::on_doctype);
    XML_SetXmlDeclHandler(parser, &ExpatTreeBuilder::on_declaration);
  }

  std::unique_ptr<XmlTree> parse() {
    if (XML_Parse(parser_, text_.data(), static_cast<int>(text_.size()), XML_TRUE) == XML_STATUS_ERROR) {
      if (failure_) std::rethrow_exception(failure_);
      throw tree_.refuse(fault_of(XML_GetErrorCode(parser_), tree_.root_opened()),
                         XML_GetCurrentLineNumber(parser_), text_);
    }
    if (failure_) std::rethrow_exception(failure_);
    return tree_.finish();
  }

 private:
  template <class Action>
  static void handle(void* self, Action action) noexcept {
    auto& builder = *static_cast<ExpatTreeBuilder*>(self);
    if (builder.failure_) return;
    try {
      action(builder);
    } catch (...) {
      builder.failure_ = std::current_exception();
      XML_StopParser(builder.parser_, XML_FALSE);
    }
  }

  void refuse(XmlFault fault) { throw tree_.refuse(fault, XML_GetCurrentLineNumber(parser_), text_); }

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    handle(self, [&](ExpatTreeBuilder& b) {
      b.attributes_.clear();
      for (const XML_Char** a = attributes; *a != nullptr; a += 2) b.attributes_.emplace_back(written_name(a[0]), a[1]);
      if (!b.tree_.start_element(written_name(name), b.attributes_)) b.refuse(XmlFault::TooDeep);
    });
  }

  static void XMLCALL on_end(void* self, const XML_Char*) {
    handle(self, [](ExpatTreeBuilder& b) { b.tree_.end_element(); });
  }

  static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
    handle(self, [&](ExpatTreeBuilder& b) {
      const std::string_view piece(text, static_cast<std::size_t>(length));
      if (b.in_cdata_)
        b.tree_.extend_last_node(piece);
      else
        b.tree_.add_text(piece);
    });
  }

  static void XMLCALL on_cdata_start(void* self) {
    handle(self, [](ExpatTreeBuilder& b) {
      b.tree_.add_node(XmlNodeKind::CData);
      b.in_cdata_ = true;
    });
  }

  static void XMLCALL on_cdata_end(void* self) {
    handle(self, [](ExpatTreeBuilder& b) { b.in_cdata_ = false; });
  }

  static void XMLCALL on_comment(void* self, const XML_Char* text) {
    handle(self, [&](ExpatTreeBuilder& b) { b.tree_.add_node(XmlNodeKind::Comment, text); });
  }

  static void XMLCALL on_instruction(void* self, const XML_Char*, const XML_Char*) {
    handle(self, [](ExpatTreeBuilder& b) { b.tree_.add_node(XmlNodeKind::Other); });
  }

  // XML 1.x alone, as XmlLite reads (expat takes any version).
  static void XMLCALL on_declaration(void* self, const XML_Char* version, const XML_Char*, int) {
    handle(self, [&](ExpatTreeBuilder& b) {
      const std::string_view v = version != nullptr ? version : "";
      if (v.size() < 3 || v.substr(0, 2) != "1." || v.find_first_not_of("0123456789", 2) != std::string_view::npos)
        b.refuse(XmlFault::NotWellFormed);
    });
  }

  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    handle(self, [](ExpatTreeBuilder& b) { b.refuse(XmlFault::Dtd); });
  }

  XML_Parser parser_;
  std::string_view text_;  // the document being parsed
  XmlTreeBuilder tree_;
  XmlAttributes attributes_;  // of the element being started
  bool in_cdata_ = false;     // a CDATA section is being read
  std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<XmlTree> parse_xml_document(std::string bytes) {
  const std::string text = xml_document_as_utf8(std::move(bytes));
  check_xml_text(text);
  // UTF-8 whatever the declaration says: the text was decoded already. Namespaces are
  // checked (a prefix must be declared), and names keep their prefixes.
  ParserHandle parser(XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
  if (!parser) throw xml_load_error("nedostatek paměti");
  XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
  return ExpatTreeBuilder(parser.get(), text).parse();
}

}  // namespace platform
