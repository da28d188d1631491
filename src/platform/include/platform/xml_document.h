// A small XML reader: a document loaded from a file, and read-only views of its nodes. The
// nodes are a tree of our own (xml_tree.h), built over expat (xml_document_expat.cpp), on
// Windows over XmlLite (xml_document_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct XmlTree;
}  // namespace platform

namespace platform {

// A document that cannot be parsed, or a node that cannot be read the way it was asked for.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An order is a few kilobytes; a document beyond this is refused before it is parsed, and
// never read whole.
constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;

// An order nests five deep; a deeper document is refused.
constexpr std::size_t kMaxElementDepth = 256;

// The file holds more than kMaxDocumentBytes.
class XmlDocumentTooLarge : public XmlError {
 public:
  using XmlError::XmlError;
};

enum class XmlNodeKind { Element, Text, CData, Comment, Other };

// A view of one node. Valid while its document lives; never owns.
class XmlNode {
 public:
  XmlNodeKind kind() const;
  // The element's name as written, prefix included ("x:a"); empty for every other kind.
  std::string_view name() const;

  // Child nodes in document order. A whitespace-only text node that has siblings is layout
  // between elements, not content, and is left out.
  std::vector<XmlNode> children() const;
  // The first child element of exactly this name, if any.
  std::optional<XmlNode> first_child(std::string_view name) const;
  bool has_child(std::string_view name) const { return first_child(name).has_value(); }

  std::optional<std::string> attribute(std::string_view name) const;

  // The element's value: the text of its only child when that is a text or CDATA node.
  // No content, or an empty text, gives no value. Throws XmlError when the element holds
  // anything else (elements, comments, entity references, several nodes).
  std::optional<std::string> value() const;

 private:
  friend class XmlDocument;
  XmlNode(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const XmlTree* tree_;
  std::uint32_t index_;
};

// Owns one parsed document. Parsing never touches the network and reads nothing but the
// file: a document with a DTD (and so any entity declaration) is refused. The byte-order mark
// or encoding declaration is honoured; a declaration that contradicts the mark or the bytes
// is refused. Elements nest at most kMaxElementDepth deep. The tree takes a few times the
// file's size, in a few blocks that go back whole when the document is freed.
class XmlDocument {
 public:
  // An empty document: no nodes.
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses the file at `path`. Throws XmlError (XmlDocumentTooLarge for a file beyond
  // kMaxDocumentBytes, read no further).
  static XmlDocument load(const std::filesystem::path& path);

  // The nodes at the top of the document (the root element, comments, ...). Views stay
  // valid while the document lives, also when it is moved.
  std::vector<XmlNode> top_level() const;

 private:
  explicit XmlDocument(std::unique_ptr<XmlTree> tree);
  std::unique_ptr<XmlTree> tree_;
};

}  // namespace platform
