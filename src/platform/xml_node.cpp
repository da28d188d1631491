// XmlNode's views of the tree (xml_tree.h), the same over either reader.
#include "platform/xml_document.h"
#include "platform/xml_tree.h"

namespace platform {
namespace {

bool is_layout_blank(const XmlTree& tree, const XmlTree::Node& n) {
  return n.kind == XmlNodeKind::Text && tree.view(n.chars).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Calls `visit` with the index of each child of `parent` that is content (not layout), in
// document order, until it returns false.
template <class Visit>
void for_each_child(const XmlTree& tree, std::uint32_t parent, Visit visit) {
  const std::uint32_t first = tree.nodes[parent].first_child;
  const bool alone = first != XmlTree::kNone && tree.nodes[first].next_sibling == XmlTree::kNone;
  for (std::uint32_t c = first; c != XmlTree::kNone; c = tree.nodes[c].next_sibling) {
    if (!alone && is_layout_blank(tree, tree.nodes[c])) continue;
    if (!visit(c)) return;
  }
}

}  // namespace

XmlNodeKind XmlNode::kind() const { return tree_->nodes[index_].kind; }

std::string_view XmlNode::name() const {
  const XmlTree::Node& n = tree_->nodes[index_];
  return n.kind == XmlNodeKind::Element ? tree_->view(n.chars) : std::string_view();
}

std::vector<XmlNode> XmlNode::children() const {
  std::vector<XmlNode> out;
  for_each_child(*tree_, index_, [&](std::uint32_t c) {
    out.push_back(XmlNode(tree_, c));
    return true;
  });
  return out;
}

std::optional<XmlNode> XmlNode::first_child(std::string_view name) const {
  for (std::uint32_t c = tree_->nodes[index_].first_child; c != XmlTree::kNone; c = tree_->nodes[c].next_sibling) {
    const XmlTree::Node& n = tree_->nodes[c];
    if (n.kind == XmlNodeKind::Element && tree_->view(n.chars) == name) return XmlNode(tree_, c);
  }
  return std::nullopt;
}

std::optional<std::string> XmlNode::attribute(std::string_view name) const {
  const XmlTree::Node& n = tree_->nodes[index_];
  for (std::uint32_t a = n.first_attribute; a < n.first_attribute + n.attribute_count; ++a) {
    const XmlTree::Attribute& attribute = tree_->attributes[a];
    if (tree_->view(attribute.name) == name) return std::string(tree_->view(attribute.value));
  }
  return std::nullopt;
}

std::optional<std::string> XmlNode::value() const {
  std::size_t count = 0;
  std::uint32_t only = XmlTree::kNone;
  for_each_child(*tree_, index_, [&](std::uint32_t c) {
    only = c;
    return ++count < 2;
  });
  if (count == 0) return std::nullopt;
  const XmlTree::Node& n = tree_->nodes[only];
  if (count == 1 && (n.kind == XmlNodeKind::Text || n.kind == XmlNodeKind::CData)) {
    if (n.chars.size == 0) return std::nullopt;
    return std::string(tree_->view(n.chars));
  }
  throw XmlError("Údaj \"" + std::string(name()) + "\" v XML dávce nemá jednoduchou textovou hodnotu");
}

}  // namespace platform
