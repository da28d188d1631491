#include "support/test_certificates.h"

#include <stdexcept>

#include "support/process.h"

namespace testsupport {

namespace {

void openssl(std::vector<std::string> args) {
  ProcessOptions o;
  o.args = std::move(args);
  o.timeout = std::chrono::seconds(60);
  const ProcessResult r = run_process("/usr/bin/openssl", o);
  if (r.exit_code != 0) throw std::runtime_error("openssl " + o.args.front() + " failed: " + r.err);
}

std::string alternative_names(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    const bool ip = name.find_first_not_of("0123456789.") == std::string::npos;
    list += (list.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
  }
  return list;
}

}  // namespace

PrivateAuthority make_private_authority(const TempDir& dir, const std::vector<std::string>& names) {
  PrivateAuthority p{{dir / "authority.pem", dir / "authority.key"}, {dir / "server.pem", dir / "server.key"}};
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
  std::vector<std::string> authority = {"req", "-x509", "-days", "2", "-subj", "/O=Test/CN=Test Authority",
                                        "-keyout", p.authority.key.string(), "-out", p.authority.certificate.string()};
  authority.insert(authority.begin() + 2, ec_key.begin(), ec_key.end());
  openssl(authority);
  std::vector<std::string> request = {"req", "-subj", "/O=Test/CN=" + names.front(), "-keyout", p.server.key.string(),
                                      "-out", (dir / "server.csr").string()};
  request.insert(request.begin() + 1, ec_key.begin(), ec_key.end());
  openssl(request);
  write_file(dir / "server.ext", "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                                     alternative_names(names) + "\n");
  openssl({"x509", "-req", "-in", (dir / "server.csr").string(), "-CA", p.authority.certificate.string(), "-CAkey",
           p.authority.key.string(), "-set_serial", "2", "-days", "2", "-extfile", (dir / "server.ext").string(),
           "-out", p.server.certificate.string()});
  return p;
}

const CertificateFiles& same_size_certificate() {
  static const TempDir dir;
  static const CertificateFiles files = [] {
    CertificateFiles f{dir / "server.pem", dir / "server.key"};
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-set_serial", "4660", "-subj",
             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", f.key.string(),
             "-out", f.certificate.string()});
    return f;
  }();
  return files;
}

std::vector<std::string> certificate_args(const CertificateFiles& files) {
  return {"--certificate", files.certificate.string(), "--key", files.key.string()};
}

}  // namespace testsupport
