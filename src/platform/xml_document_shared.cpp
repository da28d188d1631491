// What the XML document does the same over either reader; each reader's
// parse_xml_document() builds the tree.
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/xml_document.h"
#include "platform/xml_tree.h"

namespace platform {

std::string read_document_file(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = read_file_bytes(path, kMaxDocumentBytes);
  } catch (const FileError&) {
    throw xml_load_error("soubor nelze přečíst");
  }
  if (bytes.size() > kMaxDocumentBytes) throw XmlDocumentTooLarge("XML dávka je větší než 4 MB");
  return bytes;
}

XmlDocument::XmlDocument() = default;
XmlDocument::XmlDocument(std::unique_ptr<XmlTree> tree) : tree_(std::move(tree)) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::load(const std::filesystem::path& path) {
  return XmlDocument(parse_xml_document(read_document_file(path)));
}

std::vector<XmlNode> XmlDocument::top_level() const {
  std::vector<XmlNode> out;
  if (!tree_) return out;
  for (std::uint32_t c = tree_->nodes[0].first_child; c != XmlTree::kNone; c = tree_->nodes[c].next_sibling)
    out.push_back(XmlNode(tree_.get(), c));
  return out;
}

}  // namespace platform
