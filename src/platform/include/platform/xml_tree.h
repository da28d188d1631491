// The tree that XmlNode views, how a parser's events build it, and the rest both readers
// share. Both readers fill the same tree (expat on Linux, XmlLite on Windows), so that every
// node reads the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml_document.h"

namespace platform {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// A document's nodes, held together in a few arrays (not a block per node), so that a large
// document takes a few times its file's size and gives it back whole when it goes.
struct XmlTree {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Where a name or text lies in `chars`.
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Node {
    XmlNodeKind kind = XmlNodeKind::Other;
    Span chars;  // elements: the name as written, prefix included; text, CDATA, comments: the text
    std::uint32_t first_child = kNone;
    std::uint32_t next_sibling = kNone;
    std::uint32_t first_attribute = 0;  // elements: in `attributes`, as written, in document
    std::uint32_t attribute_count = 0;  // order; namespace declarations left out
  };
  struct Attribute {
    Span name, value;
  };

  std::vector<Node> nodes;  // nodes[0] is the document: its children are the top level
  std::vector<Attribute> attributes;
  std::string chars;  // every name, text and attribute, one after another

  std::string_view view(Span span) const { return std::string_view(chars).substr(span.offset, span.size); }
};

// The error of a document that cannot be read: the reader's reason, and the line where it
// was found (none when 0).
XmlError xml_load_error(std::string_view reason, unsigned long line = 0);

// The bytes of the document file. Throws XmlDocumentTooLarge for a file beyond
// kMaxDocumentBytes, read no more than one byte past it, and XmlError for one that cannot
// be read.
std::string read_document_file(const std::filesystem::path& path);

// The tree of the document whose file holds `bytes`, by this platform's reader (expat, or
// XmlLite on Windows). Throws XmlError.
std::unique_ptr<XmlTree> parse_xml_document(std::string bytes);

// What a parser found wrong with a document, in words of our own: each reader maps its
// parser's errors onto these, so that a document is refused alike, with the same text, over
// either reader (XmlTreeBuilder::refuse).
enum class XmlFault {
  EndsTooEarly,       // the text ends inside markup, or before the root element is closed
  NoRootElement,
  EndTagMismatch,
  AfterRootElement,   // anything but comments, instructions and blanks after the root element
  RepeatedAttribute,
  UndeclaredEntity,
  UndeclaredPrefix,
  Dtd,
  TooDeep,            // elements nested deeper than kMaxElementDepth (start_element)
  NotWellFormed,      // any other break of XML's rules
};

// Builds one document's tree from its nodes in document order. The parser checks that the
// document is well formed; the builder only places what it is given.
class XmlTreeBuilder {
 public:
  // `text` is the document the parser reads: what the tree will hold is sized by it.
  explicit XmlTreeBuilder(std::string_view text);

  // Opens an element inside the innermost open one (at the top when none is open). Returns
  // false, leaving the tree as it was, when the element would lie deeper than
  // kMaxElementDepth.
  [[nodiscard]] bool start_element(std::string_view name, const XmlAttributes& attributes);
  // Closes the innermost open element, if any.
  void end_element();
  std::size_t open_elements() const { return open_.size() - 1; }

  // Text inside the innermost open element. Text that follows text is the same node: parsers
  // hand it over in pieces (at line ends, references, buffer ends).
  void add_text(std::string_view text);
  // A comment, CDATA section or other node inside the innermost open element (at the top
  // when none is open).
  void add_node(XmlNodeKind kind, std::string_view text = {});
  // More text of the node added last: a CDATA section that comes in pieces.
  void extend_last_node(std::string_view text);

  // Whether the root element has been opened, and closed again.
  bool root_opened() const { return root_opened_; }
  bool root_closed() const { return root_opened() && open_elements() == 0; }

  // The error for `fault`, which the parser found at `line` of `text` (the document it
  // parsed). Where the parsers' reports differ, the same rules decide: the end of the text is
  // where a document ends too early, and whatever else breaks after the root element is
  // closed is content after it.
  XmlError refuse(XmlFault fault, unsigned long line, std::string_view text) const;

  // The tree. The builder is empty afterwards.
  std::unique_ptr<XmlTree> finish();

 private:
  // Adds a node as the last child of the innermost open one; gives its index.
  std::uint32_t add(XmlNodeKind kind, std::string_view chars);
  XmlTree::Span keep(std::string_view chars);

  std::unique_ptr<XmlTree> tree_;
  // The document, then the elements not yet closed, each with its last child.
  struct Open {
    std::uint32_t node;
    std::uint32_t last_child;
  };
  std::vector<Open> open_;
  bool root_opened_ = false;
};

}  // namespace platform
