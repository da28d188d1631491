// OpenSSL's server side over memory BIOs.

#include "tds/tls_session.h"

#include <openssl/err.h>

#include <algorithm>

namespace erpsim::tds {

namespace {

// ALPN's wire form: a length byte, then the name.
constexpr unsigned char kTds8Protocol[] = {7, 't', 'd', 's', '/', '8', '.', '0'};

int select_tds8(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
                unsigned int offered_length, void*) {
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_length, kTds8Protocol, sizeof kTds8Protocol, offered, offered_length) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;  // a client that names another protocol is served all the same
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

int openssl_version(TlsVersion version) { return version == TlsVersion::Tls12 ? TLS1_2_VERSION : TLS1_3_VERSION; }

}  // namespace

TlsContext::TlsContext(const ServerCertificate& certificate, TlsVersions versions)
    : ctx_(SSL_CTX_new(TLS_server_method())) {
  SSL_CTX* ctx = ctx_.get();
  if (ctx == nullptr) throw tls_error("cannot set up TLS");
  if (SSL_CTX_set_min_proto_version(ctx, openssl_version(versions.lowest)) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, openssl_version(versions.highest)) != 1) {
    throw tls_error("cannot limit the TLS versions");
  }
  if (SSL_CTX_use_certificate(ctx, certificate.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, certificate.key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    throw tls_error("cannot use the certificate");
  }
  for (const X509Ptr& issuer : certificate.issuers) {
    if (SSL_CTX_add1_chain_cert(ctx, issuer.get()) != 1) throw tls_error("cannot send the certificate's issuers");
  }
  // Every connection is a handshake of its own: no session to resume, and no ticket, which
  // TLS 1.3 would send after the handshake, when a TDS 7 client no longer wraps it.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_alpn_select_cb(ctx, select_tds8, nullptr);
}

TlsSession::TlsSession(const TlsContext& context, Carrier carrier) : ssl_(SSL_new(context.get())) {
  if (!ssl_) throw tls_error("cannot start TLS");
  // SQL Server speaks TLS 1.3 only in TDS 8. A TDS 7 client's last handshake message comes
  // after the server's in TLS 1.3, and FreeTDS 1.3 keeps it in its buffer, waiting for
  // the login: both sides would wait for ever.
  if (carrier == Carrier::PreloginPackets && SSL_set_max_proto_version(ssl_.get(), TLS1_2_VERSION) != 1) {
    throw tls_error("cannot limit TLS to 1.2");
  }
  BioPtr in(BIO_new(BIO_s_mem()));
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!in || !out) throw tls_error("cannot start TLS");
  BIO_set_mem_eof_return(in.get(), -1);  // no input yet is "wait", not the end
  in_ = in.release();
  out_ = out.release();
  SSL_set_bio(ssl_.get(), in_, out_);
  SSL_set_accept_state(ssl_.get());
}

void TlsSession::put_received(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (BIO_write(in_, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
    throw tls_error("cannot keep the bytes received");
  }
}

std::span<const std::uint8_t> TlsSession::output() const {
  char* data = nullptr;
  const long n = BIO_get_mem_data(out_, &data);
  return {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(n)};
}

void TlsSession::clear_output() { (void)BIO_reset(out_); }

TlsSession::Step TlsSession::handshake() {
  ERR_clear_error();
  const int rc = SSL_do_handshake(ssl_.get());
  if (rc == 1) return Step::Done;
  const int error = SSL_get_error(ssl_.get(), rc);
  if (error == SSL_ERROR_WANT_READ) return Step::NeedMore;
  failure_ = tls_error("TLS handshake failed").what();
  return Step::Failed;
}

std::size_t TlsSession::read(std::span<std::uint8_t> to) {
  ERR_clear_error();
  std::size_t n = 0;
  if (SSL_read_ex(ssl_.get(), to.data(), to.size(), &n) == 1) return n;
  const int error = SSL_get_error(ssl_.get(), 0);
  if (error == SSL_ERROR_WANT_READ) return 0;
  if (error == SSL_ERROR_ZERO_RETURN) throw TlsError("the client ended TLS");
  throw tls_error("cannot decrypt what the client sent");
}

void TlsSession::write(std::span<const std::uint8_t> bytes) {
  ERR_clear_error();
  std::size_t n = 0;
  if (!bytes.empty() && SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &n) != 1) {
    throw tls_error("cannot encrypt");
  }
}

bool TlsSession::input_waiting() const { return SSL_pending(ssl_.get()) > 0 || BIO_ctrl_pending(in_) > 0; }

std::vector<std::uint8_t> TlsSession::take_unread_input() {
  std::vector<std::uint8_t> rest(BIO_ctrl_pending(in_));
  if (rest.empty()) return rest;
  const int n = BIO_read(in_, rest.data(), static_cast<int>(rest.size()));
  rest.resize(static_cast<std::size_t>(std::max(0, n)));
  return rest;
}

std::string TlsSession::version() const { return SSL_get_version(ssl_.get()); }

}  // namespace erpsim::tds
