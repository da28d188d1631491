// A small XML reader: a document loaded from a file, and read-only views of its nodes. The
// nodes are a tree of our own (xml_tree.h), built over expat (xml_document_expat.cpp), on
// Windows over XmlLite (xml_document_windows.cpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct XmlTreeNode;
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

// A view of one node. Valid while its document lives and is not reloaded; never owns.
class XmlNode {
 public:
  XmlNodeKind kind() const;
  // The element's name as written, prefix included ("x:a"); empty for every other kind.
  std::string name() const;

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
  explicit XmlNode(const XmlTreeNode* node) : node_(node) {}
  // The text of a text or CDATA node.
  std::string content() const;
  const XmlTreeNode* node_;
};

// Owns one parsed document. Parsing never touches the network and reads nothing but the
// file: a document with a DTD (and so any entity declaration) is refused. The byte-order mark
// or encoding declaration is honoured; a declaration that contradicts the mark or the bytes
// is refused. Elements nest at most kMaxElementDepth deep.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Remembers `path` and parses it. Throws XmlError (XmlDocumentTooLarge for a file beyond
  // kMaxDocumentBytes, read no further); the document is then empty (the path is
  // kept, so a later reload() reports the same problem).
  void load_file(const std::filesystem::path& path);
  // Remembers `path` without reading it: the first reload() parses it. The document is empty
  // until then.
  void set_file(const std::filesystem::path& path);
  // Parses the remembered file again, replacing the tree (views taken before are invalid).
  // Throws XmlError when nothing was ever loaded or the file does not parse.
  void reload();

  // Lets go of the tree, which takes many times the file's size (views taken before are
  // invalid); the path stays, for reload().
  void unload() noexcept;
  bool loaded() const { return doc_ != nullptr; }
  // The nodes at the top of the document (the root element, comments, ...). Empty when not
  // loaded.
  std::vector<XmlNode> top_level() const;

 private:
  std::filesystem::path path_;
  std::unique_ptr<XmlTreeNode> doc_;  // the document node: its children are the top level
};

}  // namespace platform
