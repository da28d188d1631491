// What a server's certificate says about itself, read from its DER form: enough to tell an
// operator why a driver refused it (expired, for another name, issued by whom). Nothing
// here verifies a signature: that is the driver's work, and a certificate read here is
// never trusted for anything but the words of a message.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

struct CertificateSummary {
  std::string subject;  // the subject's common name, or its whole name when it has none
  std::string issuer;   // the issuer's common name, likewise
  std::chrono::system_clock::time_point not_before;
  std::chrono::system_clock::time_point not_after;
  std::vector<std::string> dns_names;     // subjectAltName's DNS names, as written
  std::vector<std::string> ip_addresses;  // subjectAltName's IP addresses, in their usual text
  bool self_issued() const { return subject == issuer; }
};

// Nothing when `der` is not an X.509 certificate as far as the fields above go.
std::optional<CertificateSummary> read_certificate(std::string_view der);

// Whether the certificate is for `host` (a name, or an IPv4 or IPv6 address) as TLS clients
// check it: an address against the IP addresses, a name against the DNS names (a leading
// "*." stands for one label), without letter case; the subject's common name only when the
// certificate has no alternative name of that kind.
bool certificate_names(const CertificateSummary& certificate, std::string_view host);

// The names a certificate is for, joined for a message: "erp.example.com, 10.0.0.5".
std::string certificate_name_list(const CertificateSummary& certificate);

}  // namespace odbc
