#include "platform/xml_tree.h"

#include "platform/xml_text.h"

namespace platform {

XmlError xml_load_error(std::string_view reason, unsigned long line) {
  std::string message = "XML dávku nelze načíst: ";
  message += reason;
  if (line > 0) message += " (řádek " + std::to_string(line) + ")";
  return XmlError(message);
}

namespace {

std::string fault_reason(XmlFault fault) {
  switch (fault) {
    case XmlFault::EndsTooEarly: return "the document ends too early";
    case XmlFault::NoRootElement: return "the document has no root element";
    case XmlFault::EndTagMismatch: return "an end tag does not match its start tag";
    case XmlFault::AfterRootElement: return "text or elements after the root element";
    case XmlFault::RepeatedAttribute: return "an attribute is given twice";
    case XmlFault::UndeclaredEntity: return "an entity that is not declared";
    case XmlFault::UndeclaredPrefix: return "a namespace prefix that is not declared";
    case XmlFault::Dtd: return "a DTD is not allowed";
    case XmlFault::TooDeep: return "elements nested deeper than " + std::to_string(kMaxElementDepth);
    case XmlFault::NotWellFormed: break;
  }
  return "the document is not well-formed XML";
}

}  // namespace

namespace {

// At most this many nodes come out of `text`: every node but a text node starts with a "<",
// and two text nodes have one between them.
std::size_t most_nodes(std::string_view text) {
  std::size_t markup = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) ++markup;
  return 2 * markup + 2;
}

}  // namespace

XmlTreeBuilder::XmlTreeBuilder(std::string_view text) : tree_(std::make_unique<XmlTree>()) {
  // Sized once, for no copy as they fill: names and texts are never longer than as written,
  // and what a reservation leaves unused is never touched.
  tree_->chars.reserve(text.size());
  tree_->nodes.reserve(most_nodes(text));
  tree_->nodes.emplace_back();
  open_.push_back({0, XmlTree::kNone});
}

XmlTree::Span XmlTreeBuilder::keep(std::string_view chars) {
  const XmlTree::Span span{static_cast<std::uint32_t>(tree_->chars.size()), static_cast<std::uint32_t>(chars.size())};
  tree_->chars += chars;
  return span;
}

std::uint32_t XmlTreeBuilder::add(XmlNodeKind kind, std::string_view chars) {
  const auto index = static_cast<std::uint32_t>(tree_->nodes.size());
  tree_->nodes.push_back(XmlTree::Node{.kind = kind, .chars = keep(chars)});
  Open& parent = open_.back();
  if (parent.last_child == XmlTree::kNone)
    tree_->nodes[parent.node].first_child = index;
  else
    tree_->nodes[parent.last_child].next_sibling = index;
  parent.last_child = index;
  return index;
}

bool XmlTreeBuilder::start_element(std::string_view name, const XmlAttributes& attributes) {
  if (open_elements() >= kMaxElementDepth) return false;
  if (open_elements() == 0) root_opened_ = true;
  const std::uint32_t element = add(XmlNodeKind::Element, name);
  XmlTree::Node& node = tree_->nodes[element];
  node.first_attribute = static_cast<std::uint32_t>(tree_->attributes.size());
  node.attribute_count = static_cast<std::uint32_t>(attributes.size());
  for (const auto& [key, value] : attributes) tree_->attributes.push_back({keep(key), keep(value)});
  open_.push_back({element, XmlTree::kNone});
  return true;
}

void XmlTreeBuilder::end_element() {
  if (open_elements() > 0) open_.pop_back();
}

void XmlTreeBuilder::add_text(std::string_view text) {
  const std::uint32_t last = open_.back().last_child;
  if (last != XmlTree::kNone && tree_->nodes[last].kind == XmlNodeKind::Text)
    extend_last_node(text);
  else
    add(XmlNodeKind::Text, text);
}

void XmlTreeBuilder::add_node(XmlNodeKind kind, std::string_view text) { add(kind, text); }

void XmlTreeBuilder::extend_last_node(std::string_view text) {
  // Nothing has been kept since that node's text: it ends the characters.
  tree_->nodes[open_.back().last_child].chars.size += static_cast<std::uint32_t>(text.size());
  tree_->chars += text;
}

XmlError XmlTreeBuilder::refuse(XmlFault fault, unsigned long line, std::string_view text) const {
  if (fault == XmlFault::EndsTooEarly) return xml_load_error(fault_reason(fault), xml_line_count(text));
  if (fault == XmlFault::NoRootElement) return xml_load_error(fault_reason(fault));
  if (root_closed()) fault = XmlFault::AfterRootElement;
  return xml_load_error(fault_reason(fault), line);
}

std::unique_ptr<XmlTree> XmlTreeBuilder::finish() {
  open_.clear();
  return std::move(tree_);
}

}  // namespace platform
