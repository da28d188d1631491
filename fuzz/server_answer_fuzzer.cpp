// libFuzzer harness of what Quelvo reads from a server beside the driver when it looks at
// how the server encrypts (db/odbc/encryption_look.h): the input is what a server sends,
// read as TDS packets and a PRELOGIN answer, as TLS records up to a certificate, and as a
// certificate's DER. Seeded with the tests' certificates.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/odbc/prelogin_messages.h"
#include "db/odbc/server_certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  odbc::PacketCollector packets;
  packets.add(bytes);
  while (const auto message = packets.next_message()) odbc::prelogin_encryption(*message);
  // In pieces, as they may arrive.
  odbc::ServerHelloReader hello;
  for (std::size_t at = 0; at < bytes.size() && !hello.certificate() && !hello.refused(); at += 7)
    hello.add(bytes.substr(at, 7));
  if (hello.certificate()) odbc::read_certificate(*hello.certificate());
  if (const auto c = odbc::read_certificate(bytes)) {
    odbc::certificate_names(*c, "erp.example.com");
    odbc::certificate_names(*c, "10.0.0.5");
    odbc::certificate_name_list(*c);
  }
  return 0;
}
