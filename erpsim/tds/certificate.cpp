// Certificates for erpsim's TLS: read from PEM files or made with a fresh key.

#include "tds/certificate.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace erpsim::tds {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_pem(const std::string& file) {
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) throw TlsError("cannot open " + file);
  return f;
}

bool is_ip_address(const std::string& name) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, name.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

void add_extension(X509& certificate, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, &certificate, &certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (extension == nullptr) throw tls_error("cannot make the certificate extension " + value);
  const int added = X509_add_ext(&certificate, extension, -1);
  X509_EXTENSION_free(extension);
  if (added != 1) throw tls_error("cannot add the certificate extension " + value);
}

std::string alternative_names(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (name.empty() || (name.find_first_of(",:= \t") != std::string::npos && !is_ip_address(name))) {
      throw TlsError("not a host name for a certificate: '" + name + "'");
    }
    list += (list.empty() ? "" : ",") + std::string(is_ip_address(name) ? "IP:" : "DNS:") + name;
  }
  return list;
}

void set_validity(X509& certificate, const CertificateRequest& request) {
  using std::chrono::system_clock;
  if (ASN1_TIME_set(X509_getm_notBefore(&certificate), system_clock::to_time_t(request.not_before)) == nullptr ||
      ASN1_TIME_set(X509_getm_notAfter(&certificate), system_clock::to_time_t(request.not_after)) == nullptr) {
    throw tls_error("cannot set the certificate's validity");
  }
}

void set_random_serial(X509& certificate) {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw tls_error("cannot draw a serial number");
  bytes[0] &= 0x7F;  // positive
  BIGNUM* serial = BN_bin2bn(bytes, sizeof bytes, nullptr);
  const bool set = serial != nullptr && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(&certificate)) != nullptr;
  BN_free(serial);
  if (!set) throw tls_error("cannot set the serial number");
}

}  // namespace

ServerCertificate load_certificate(const std::string& certificate_file, const std::string& key_file) {
  ServerCertificate result;
  {
    FilePtr f = open_pem(certificate_file);
    result.certificate.reset(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
    if (!result.certificate) throw tls_error("no PEM certificate in " + certificate_file);
    while (X509* issuer = PEM_read_X509(f.get(), nullptr, nullptr, nullptr)) result.issuers.emplace_back(issuer);
    ERR_clear_error();  // the end of the file reads as an error
  }
  FilePtr f = open_pem(key_file);
  result.key.reset(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
  if (!result.key) throw tls_error("no PEM private key in " + key_file);
  if (X509_check_private_key(result.certificate.get(), result.key.get()) != 1) {
    throw tls_error("the key in " + key_file + " does not belong to the certificate in " + certificate_file);
  }
  return result;
}

ServerCertificate make_certificate(const CertificateRequest& request) {
  if (request.names.empty()) throw TlsError("a certificate needs a name");
  ServerCertificate result;
  result.key.reset(EVP_EC_gen("P-256"));
  if (!result.key) throw tls_error("cannot make a key");
  result.certificate.reset(X509_new());
  if (!result.certificate) throw tls_error("cannot make a certificate");
  X509& cert = *result.certificate;
  X509_set_version(&cert, X509_VERSION_3);
  set_random_serial(cert);
  set_validity(cert, request);
  X509_NAME* subject = X509_get_subject_name(&cert);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("erpsim"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(request.names.front().c_str()), -1, -1, 0);
  X509_set_issuer_name(&cert, subject);
  X509_set_pubkey(&cert, result.key.get());
  add_extension(cert, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, NID_key_usage, "critical,digitalSignature");
  add_extension(cert, NID_subject_key_identifier, "hash");
  add_extension(cert, NID_ext_key_usage, "serverAuth");
  add_extension(cert, NID_subject_alt_name, alternative_names(request.names));
  if (X509_sign(&cert, result.key.get(), EVP_sha256()) == 0) throw tls_error("cannot sign the certificate");
  return result;
}

std::vector<std::string> names_for_address(const std::string& address) {
  std::vector<std::string> names{address};
  if (address.rfind("127.", 0) == 0) names.push_back("localhost");
  return names;
}

std::string certificate_pem(const ServerCertificate& certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate.certificate.get()) != 1) {
    throw tls_error("cannot write the certificate");
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace erpsim::tds
