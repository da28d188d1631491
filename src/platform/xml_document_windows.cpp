// The XML reader on Windows: XmlLite reads the document as a stream of nodes, from which
// the tree that XmlNode views is built. The document is decoded before (xml_encoding.h), not
// by XmlLite: it knows few encodings (Wine's only UTF-8, UTF-16LE and US-ASCII), while order
// documents come in windows-1250, ISO-8859-2 and UTF-16 of either byte order as well.
#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <utility>

#include "platform/windows_text.h"
#include "platform/xml_document.h"
#include "platform/xml_encoding.h"
#include "platform/xml_text.h"
#include "platform/xml_tree.h"
#include "text/unicode.h"

namespace platform {
namespace {

// Owns one COM interface pointer.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// xmllite.dll from the system folder, loaded when the first document is read (only
// new-order reads one) and kept for the life of the process.
CreateXmlReaderFunction create_xml_reader() {
  static const CreateXmlReaderFunction create = []() -> CreateXmlReaderFunction {
    HMODULE dll = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) return nullptr;
    // Through the generic function type, which GCC accepts for any function pointer.
    auto generic = reinterpret_cast<void (*)()>(GetProcAddress(dll, "CreateXmlReader"));
    return reinterpret_cast<CreateXmlReaderFunction>(generic);
  }();
  if (create == nullptr) throw xml_load_error("xmllite.dll is not available");
  return create;
}

// The document as UTF-8 that declares itself UTF-8, which XmlLite reads as it is. A document
// without a declaration gets one, in front of its first line: Wine's XmlLite refuses one that
// starts with a blank or a line break otherwise, which XML allows.
std::string document_as_utf8(std::string bytes) {
  std::string text = xml_document_as_utf8(std::move(bytes));
  check_xml_text(text);
  if (auto at = xml_declared_encoding(text)) {
    text.replace(at->first, at->second - at->first, "UTF-8");
  } else if (!(text.rfind("<?xml", 0) == 0 && text.size() > 5 && std::string_view(" \t\r\n").find(text[5]) != std::string_view::npos)) {
    text.insert(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  }
  return text;
}

// XmlLite's error in the words both readers use.
XmlFault fault_of(HRESULT hr) {
  static constexpr std::pair<::XmlError, XmlFault> kFaults[] = {
      {MX_E_INPUTEND, XmlFault::EndsTooEarly},
      {WC_E_ELEMENTMATCH, XmlFault::EndTagMismatch},
      {WC_E_UNIQUEATTRIBUTE, XmlFault::RepeatedAttribute},
      {WC_E_UNDECLAREDENTITY, XmlFault::UndeclaredEntity},
      {NC_E_UNDECLAREDPREFIX, XmlFault::UndeclaredPrefix},
      {WC_E_DTDPROHIBITED, XmlFault::Dtd},
      {SC_E_MAXELEMENTDEPTH, XmlFault::TooDeep},
  };
  for (const auto& [error, fault] : kFaults)
    if (hr == static_cast<HRESULT>(error)) return fault;
  return XmlFault::NotWellFormed;
}

std::size_t count_end_tags(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) ++n;
  return n;
}

class TreeBuilder {
 public:
  // `text` is the document the reader reads.
  TreeBuilder(IXmlReader* reader, std::string_view text) : reader_(reader), text_(text), tree_(text) {}

  std::unique_ptr<XmlTree> build() {
    // Every node takes at least one byte of the input. More nodes than bytes, or an empty
    // text, is a reader going round in circles at a broken end (Wine's does).
    const std::size_t node_limit = text_.size() + 16;
    for (std::size_t nodes = 0;; ++nodes) {
      XmlNodeType type = XmlNodeType_None;
      const HRESULT hr = reader_->Read(&type);
      if (hr == S_FALSE) break;
      if (FAILED(hr)) {
        // Wine's reader reports some ends of the input as the character it expected there.
        const XmlFault fault = fault_of(hr);
        fail(fault == XmlFault::NotWellFormed && at_end() ? XmlFault::EndsTooEarly : fault);
      }
      if (nodes > node_limit) fail(XmlFault::EndsTooEarly);
      switch (type) {
        case XmlNodeType_Element: {
          if (tree_.root_closed()) fail(XmlFault::AfterRootElement);
          const std::string name = qualified_name();
          const bool empty = reader_->IsEmptyElement();
          if (!tree_.start_element(name, read_attributes())) fail(XmlFault::TooDeep);
          if (empty) tree_.end_element();
          break;
        }
        case XmlNodeType_EndElement:
          if (tree_.open_elements() == 0) fail(XmlFault::EndTagMismatch);
          tree_.end_element();
          ++end_tags_;
          break;
        case XmlNodeType_Text:
        case XmlNodeType_Whitespace: {
          const std::string text = value();
          if (text.empty()) fail(XmlFault::EndsTooEarly);
          if (tree_.open_elements() > 0) tree_.add_text(text);
          break;
        }
        case XmlNodeType_CDATA:
          add_node(XmlNodeKind::CData, value());
          break;
        case XmlNodeType_Comment:
          add_node(XmlNodeKind::Comment, value());
          break;
        case XmlNodeType_ProcessingInstruction:
          add_node(XmlNodeKind::Other, {});
          end_tags_in_markup_ += count_end_tags(value());
          break;
        default:  // the XML declaration; a DTD never gets this far
          break;
      }
    }
    if (!tree_.root_opened()) fail(XmlFault::NoRootElement);
    if (tree_.open_elements() != 0) fail(XmlFault::EndsTooEarly);
    // Wine's reader closes the elements still open at a truncated end as if their end tags
    // were there: every end element reported must have its "</" in the text.
    if (count_end_tags(text_) - end_tags_in_markup_ != end_tags_) fail(XmlFault::EndsTooEarly);
    return tree_.finish();
  }

 private:
  // Whether the reader stands past the last character of the text.
  bool at_end() const {
    UINT line = 0, column = 0;
    reader_->GetLineNumber(&line);
    reader_->GetLinePosition(&column);
    if (line != xml_line_count(text_)) return false;
    // The last line's length in UTF-16 units, as the reader counts its columns.
    const std::size_t start = text_.find_last_of("\r\n") + 1;
    return column > text::utf16_length(std::string_view(text_).substr(start));
  }

  [[noreturn]] void fail(XmlFault fault) {
    UINT line = 0;
    reader_->GetLineNumber(&line);
    throw tree_.refuse(fault, line, text_);
  }

  std::string value() {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (FAILED(reader_->GetValue(&text, &length)) || text == nullptr) return {};
    return from_wide(std::wstring_view(text, length));
  }

  std::string qualified_name() {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (FAILED(reader_->GetQualifiedName(&text, &length)) || text == nullptr) return {};
    return from_wide(std::wstring_view(text, length));
  }

  // Namespace declarations are not attributes, as with expat.
  XmlAttributes read_attributes() {
    XmlAttributes attributes;
    for (HRESULT hr = reader_->MoveToFirstAttribute(); hr == S_OK; hr = reader_->MoveToNextAttribute()) {
      std::string name = qualified_name();
      if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
      for (const auto& [known, unused] : attributes)
        if (known == name) fail(XmlFault::RepeatedAttribute);  // Wine's reader does not check
      attributes.emplace_back(std::move(name), value());
    }
    reader_->MoveToElement();
    return attributes;
  }

  void add_node(XmlNodeKind kind, const std::string& text) {
    if (kind == XmlNodeKind::Comment || kind == XmlNodeKind::CData) end_tags_in_markup_ += count_end_tags(text);
    tree_.add_node(kind, text);
  }

  IXmlReader* reader_;
  std::string_view text_;
  std::size_t end_tags_ = 0;            // end elements reported
  std::size_t end_tags_in_markup_ = 0;  // "</" inside comments, CDATA and instructions
  XmlTreeBuilder tree_;
};

}  // namespace

std::unique_ptr<XmlTree> parse_xml_document(std::string bytes) {
  const std::string text = document_as_utf8(std::move(bytes));

  ComRef<IXmlReader> reader;
  if (FAILED(create_xml_reader()(__uuidof(IXmlReader), reader.out_void(), nullptr)))
    throw xml_load_error("XmlLite cannot create a reader");
  // No DTD (and so no entity of one), no resolver: nothing outside the file is ever read.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  reader->SetProperty(XmlReaderProperty_XmlResolver, 0);
  // The depth limit is the tree's, the same over either reader (Wine's XmlLite stops one
  // level short of its own default).
  reader->SetProperty(XmlReaderProperty_MaxElementDepth, static_cast<LONG_PTR>(kMaxElementDepth + 1));
  ComRef<IStream> stream;
  *stream.out() = SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()));
  if (stream.get() == nullptr || FAILED(reader->SetInput(stream.get())))
    throw xml_load_error("nedostatek paměti");
  return TreeBuilder(reader.get(), text).build();
}

}  // namespace platform
