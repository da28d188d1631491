// expat, loaded when the first document is read instead of at every start: only new-order
// reads one, and an export does not pay for loading it. Each function the reader calls
// (xml_document_expat.cpp) is defined here and forwards to the library.
#include <expat.h>

#include <type_traits>

#include "platform/shared_library.h"

namespace {

platform::SharedLibrary& expat() {
  // Bound at load, so that a broken installation fails the document's load with a message;
  // kept to itself, so that no library loaded later binds to it.
  static platform::SharedLibrary library("libexpat.so.1", platform::SharedLibrary::Binding::Now,
                                         platform::SharedLibrary::Scope::Local);
  return library;
}

// Calls the function of the same name as `Declared` in expat, looked up once. Throws
// platform::LibraryError when expat is not installed.
template <auto& Declared, class... Args>
auto forward(const char* name, Args... args) {
  using Function = std::remove_reference_t<decltype(Declared)>*;
  static const Function function = expat().function<Function>(name);
  return function(args...);
}

}  // namespace

extern "C" {

XML_Parser XMLCALL XML_ParserCreateNS(const XML_Char* encoding, XML_Char separator) {
  return forward<XML_ParserCreateNS>("XML_ParserCreateNS", encoding, separator);
}

void XMLCALL XML_ParserFree(XML_Parser parser) { forward<XML_ParserFree>("XML_ParserFree", parser); }

void XMLCALL XML_SetReturnNSTriplet(XML_Parser parser, int triplets) {
  forward<XML_SetReturnNSTriplet>("XML_SetReturnNSTriplet", parser, triplets);
}

void XMLCALL XML_SetUserData(XML_Parser parser, void* data) {
  forward<XML_SetUserData>("XML_SetUserData", parser, data);
}

void XMLCALL XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end) {
  forward<XML_SetElementHandler>("XML_SetElementHandler", parser, start, end);
}

void XMLCALL XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler) {
  forward<XML_SetCharacterDataHandler>("XML_SetCharacterDataHandler", parser, handler);
}

void XMLCALL XML_SetCdataSectionHandler(XML_Parser parser, XML_StartCdataSectionHandler start,
                                        XML_EndCdataSectionHandler end) {
  forward<XML_SetCdataSectionHandler>("XML_SetCdataSectionHandler", parser, start, end);
}

void XMLCALL XML_SetCommentHandler(XML_Parser parser, XML_CommentHandler handler) {
  forward<XML_SetCommentHandler>("XML_SetCommentHandler", parser, handler);
}

void XMLCALL XML_SetProcessingInstructionHandler(XML_Parser parser, XML_ProcessingInstructionHandler handler) {
  forward<XML_SetProcessingInstructionHandler>("XML_SetProcessingInstructionHandler", parser, handler);
}

void XMLCALL XML_SetStartDoctypeDeclHandler(XML_Parser parser, XML_StartDoctypeDeclHandler handler) {
  forward<XML_SetStartDoctypeDeclHandler>("XML_SetStartDoctypeDeclHandler", parser, handler);
}

void XMLCALL XML_SetXmlDeclHandler(XML_Parser parser, XML_XmlDeclHandler handler) {
  forward<XML_SetXmlDeclHandler>("XML_SetXmlDeclHandler", parser, handler);
}

enum XML_Status XMLCALL XML_Parse(XML_Parser parser, const char* text, int length, int final) {
  return forward<XML_Parse>("XML_Parse", parser, text, length, final);
}

enum XML_Status XMLCALL XML_StopParser(XML_Parser parser, XML_Bool resumable) {
  return forward<XML_StopParser>("XML_StopParser", parser, resumable);
}

enum XML_Error XMLCALL XML_GetErrorCode(XML_Parser parser) {
  return forward<XML_GetErrorCode>("XML_GetErrorCode", parser);
}

XML_Size XMLCALL XML_GetCurrentLineNumber(XML_Parser parser) {
  return forward<XML_GetCurrentLineNumber>("XML_GetCurrentLineNumber", parser);
}

}  // extern "C"
