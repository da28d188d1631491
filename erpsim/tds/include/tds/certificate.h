// The certificate and private key erpsim shows in the TLS handshake: read from PEM files, or
// made at start for the names it listens on, as SQL Server makes one when none is configured.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tds/tls_handles.h"

namespace erpsim::tds {

struct ServerCertificate {
  X509Ptr certificate;
  EvpPkeyPtr key;
  std::vector<X509Ptr> issuers;  // what followed the certificate in its file, sent along with it
};

// Reads the certificate (its issuers may follow it) and the private key that belongs to it.
// Throws TlsError naming the file and the fault.
ServerCertificate load_certificate(const std::string& certificate_file, const std::string& key_file);

struct CertificateRequest {
  // Host names or IP addresses, as a client names the server; the first is also the
  // subject's common name. Not empty.
  std::vector<std::string> names;
  std::chrono::system_clock::time_point not_before;
  std::chrono::system_clock::time_point not_after;
};

// A new key (ECDSA P-256) and a certificate for it, signed by itself. Throws TlsError.
ServerCertificate make_certificate(const CertificateRequest& request);

// The names a certificate made at start holds for the IPv4 address erpsim listens on: the
// address, and "localhost" for a loopback one.
std::vector<std::string> names_for_address(const std::string& address);

// The certificate alone, as a client's trust file holds it.
std::string certificate_pem(const ServerCertificate& certificate);

}  // namespace erpsim::tds
