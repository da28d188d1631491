// The tree that XmlNode views, how a parser's events build it, and the rest both readers
// share. Both readers fill the same tree (expat on Linux, XmlLite on Windows), so that every
// node reads the same on both.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml_document.h"

namespace platform {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

struct XmlTreeNode {
  XmlNodeKind kind = XmlNodeKind::Other;
  std::string name;  // elements: as written, prefix included
  std::string text;  // text, CDATA, comments
  XmlAttributes attributes;  // as written, in document order; namespace declarations left out
  std::vector<std::unique_ptr<XmlTreeNode>> children;
};

// The error of a document that cannot be read: the reader's reason, and the line where it
// was found (none when 0).
XmlError xml_load_error(std::string_view reason, unsigned long line = 0);

// The bytes of the document file. Throws XmlDocumentTooLarge for a file beyond
// kMaxDocumentBytes, read no more than one byte past it, and XmlError for one that cannot
// be read.
std::string read_document_file(const std::filesystem::path& path);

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
  XmlTreeBuilder();

  // Opens an element inside the innermost open one (at the top when none is open). Returns
  // false, leaving the tree as it was, when the element would lie deeper than
  // kMaxElementDepth.
  [[nodiscard]] bool start_element(std::string name, XmlAttributes attributes);
  // Closes the innermost open element, if any.
  void end_element();
  std::size_t open_elements() const { return open_.size() - 1; }

  // Text inside the innermost open element. Text that follows text is the same node: parsers
  // hand it over in pieces (at line ends, references, buffer ends).
  void add_text(std::string_view text);
  // A comment, CDATA section or other node inside the innermost open element (at the top
  // when none is open). The node stays valid while the builder lives, for a CDATA section
  // that comes in pieces.
  XmlTreeNode& add_node(XmlNodeKind kind, std::string text = {});

  // Whether the root element has been opened, and closed again.
  bool root_opened() const;
  bool root_closed() const { return root_opened() && open_elements() == 0; }

  // The error for `fault`, which the parser found at `line` of `text` (the document it
  // parsed). Where the parsers' reports differ, the same rules decide: the end of the text is
  // where a document ends too early, and whatever else breaks after the root element is
  // closed is content after it.
  XmlError refuse(XmlFault fault, unsigned long line, std::string_view text) const;

  // The document node: its children are the top level. The builder is empty afterwards.
  std::unique_ptr<XmlTreeNode> finish();

 private:
  std::unique_ptr<XmlTreeNode> document_;
  std::vector<XmlTreeNode*> open_;  // the document, then the elements not yet closed
};

}  // namespace platform
