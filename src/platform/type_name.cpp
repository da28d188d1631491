#include "platform/type_name.h"

#include <memory>
#include <typeinfo>

#ifndef _MSC_VER
#include <cxxabi.h>
#endif

namespace platform {

std::string ExceptionClassName(const std::exception& e) {
  std::string name = typeid(e).name();
#ifdef _MSC_VER
  if (name.rfind("class ", 0) == 0) name.erase(0, 6);
#else
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) name = demangled.get();
#endif
  // "std::__cxx11::basic_string<...>" never names an exception; "db::EConvertError" does.
  const std::size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace platform
