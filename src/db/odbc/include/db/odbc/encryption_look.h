// A look at how a server encrypts, on a connection of quelvo's own beside the driver's: its
// answer to a PRELOGIN, and the certificate it shows (TLS 1.2 sends it in clear). No login is
// made and nothing is encrypted. Drivers report neither what a connection got nor why an
// encrypted one failed ("Adaptive Server connection failed" is all FreeTDS says); the look
// supplies both, for the run log and for the words of a failure, and is trusted for nothing
// else.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "db/odbc/encryption.h"
#include "db/odbc/odbc_error.h"
#include "db/odbc/server_certificate.h"

namespace odbc {

struct EncryptionLook {
  bool reached = false;  // a TCP connection was made
  // The ENCRYPTION option the server answered (prelogin_messages.h); nothing when no
  // PRELOGIN answer came (the connection was closed, or what came was not TDS).
  std::optional<std::uint8_t> answer;
  // No PRELOGIN answer, but TLS before any packet was answered: a server of TDS 8 alone.
  bool tls_first = false;
  std::optional<CertificateSummary> certificate;
};

// Looks at host:port within `deadline`, asking with `wish` (kEncryptOff as a client that
// encrypts at least the login, kEncryptOn as one that wants it all); fetches the
// certificate when `want_certificate`. `server_name` goes in the TLS handshake's SNI.
// Never throws: what cannot be seen stays unset.
EncryptionLook look_at_encryption(const std::string& host, int port, std::uint8_t wish, bool want_certificate,
                                  const std::string& server_name, std::chrono::steady_clock::time_point deadline);

// Why an encrypted connection of `choice` to `host` (the name the certificate is checked
// for) failed, as far as `look` shows it at `now`; nothing when it shows nothing the
// driver's words do not already say.
std::optional<Cause> encryption_failure(const EncryptionChoice& choice, const std::string& host,
                                        const EncryptionLook& look, std::chrono::system_clock::time_point now);

// What a connection got: the login alone encrypted, all of it, or nothing.
enum class Protection { None, LoginOnly, All };

// What a connection of `choice` got, from the server's answer to the wish that choice makes
// (nothing when there was no answer).
std::optional<Protection> protection_of(const EncryptionChoice& choice, const EncryptionLook& look);

}  // namespace odbc
