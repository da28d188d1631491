#include "tds/tls_handles.h"

#include <openssl/err.h>

namespace erpsim::tds {

TlsError tls_error(const std::string& what) {
  std::string text = what;
  while (const unsigned long code = ERR_get_error()) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += text.size() == what.size() ? ": " : "; ";
    text += reason;
  }
  return TlsError(text);
}

}  // namespace erpsim::tds
