// Certificates for tests of encrypted connections, made with the openssl command (not with
// erpsim's own code, so that erpsim's is checked against another maker): an authority and a
// server certificate it signed, and one whose TLS handshakes are the same size on every
// connection, for tests that cut a connection at a byte counted on an earlier one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace testsupport {

struct CertificateFiles {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM
};

struct PrivateAuthority {
  CertificateFiles authority;
  CertificateFiles server;  // signed by the authority, for `names`
};

// Both pairs in `dir`. `names` are host names or IP addresses. Throws std::runtime_error
// when openssl fails.
PrivateAuthority make_private_authority(const TempDir& dir, const std::vector<std::string>& names);

// RSA (its signatures have one length) with a fixed serial, for 127.0.0.1 and localhost;
// made once per test process. Throws std::runtime_error when openssl fails.
const CertificateFiles& same_size_certificate();

// erpsim's arguments that make it show `files`.
std::vector<std::string> certificate_args(const CertificateFiles& files);

}  // namespace testsupport
