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

XmlTreeBuilder::XmlTreeBuilder() : document_(std::make_unique<XmlTreeNode>()), open_{document_.get()} {}

bool XmlTreeBuilder::start_element(std::string name, XmlAttributes attributes) {
  if (open_elements() >= kMaxElementDepth) return false;
  auto element = std::make_unique<XmlTreeNode>();
  element->kind = XmlNodeKind::Element;
  element->name = std::move(name);
  element->attributes = std::move(attributes);
  XmlTreeNode* raw = element.get();
  open_.back()->children.push_back(std::move(element));
  open_.push_back(raw);
  return true;
}

void XmlTreeBuilder::end_element() {
  if (open_elements() > 0) open_.pop_back();
}

void XmlTreeBuilder::add_text(std::string_view text) {
  auto& siblings = open_.back()->children;
  if (!siblings.empty() && siblings.back()->kind == XmlNodeKind::Text)
    siblings.back()->text += text;
  else
    add_node(XmlNodeKind::Text, std::string(text));
}

XmlTreeNode& XmlTreeBuilder::add_node(XmlNodeKind kind, std::string text) {
  auto node = std::make_unique<XmlTreeNode>();
  node->kind = kind;
  node->text = std::move(text);
  XmlTreeNode& added = *node;
  open_.back()->children.push_back(std::move(node));
  return added;
}

bool XmlTreeBuilder::root_opened() const {
  for (const auto& node : document_->children)
    if (node->kind == XmlNodeKind::Element) return true;
  return false;
}

XmlError XmlTreeBuilder::refuse(XmlFault fault, unsigned long line, std::string_view text) const {
  if (fault == XmlFault::EndsTooEarly) return xml_load_error(fault_reason(fault), xml_line_count(text));
  if (fault == XmlFault::NoRootElement) return xml_load_error(fault_reason(fault));
  if (root_closed()) fault = XmlFault::AfterRootElement;
  return xml_load_error(fault_reason(fault), line);
}

std::unique_ptr<XmlTreeNode> XmlTreeBuilder::finish() {
  open_.clear();
  return std::move(document_);
}

}  // namespace platform
