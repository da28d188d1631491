// The server's side of TLS over buffers in memory: the caller carries the encrypted bytes
// between a session and the socket, inside PRELOGIN packets during a TDS 7 handshake and
// as they are afterwards, so that one session serves every way SQL Server encrypts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tds/certificate.h"
#include "tds/encryption.h"
#include "tds/tls_handles.h"

namespace erpsim::tds {

// What every connection's TLS shares: the certificate, the versions offered, and the
// "tds/8.0" protocol name that TDS 8 clients ask for. Thread-safe once made.
class TlsContext {
 public:
  // Throws TlsError.
  TlsContext(const ServerCertificate& certificate, TlsVersions versions);
  SSL_CTX* get() const { return ctx_.get(); }

 private:
  SslCtxPtr ctx_;
};

// One connection's TLS. Not thread-safe.
class TlsSession {
 public:
  // How the handshake travels: in PRELOGIN packets (TDS 7) or on the socket (TDS 8).
  enum class Carrier { PreloginPackets, Socket };
  // Throws TlsError.
  TlsSession(const TlsContext& context, Carrier carrier);

  // Encrypted bytes from the client.
  void put_received(std::span<const std::uint8_t> bytes);
  // Encrypted bytes for the client, made since the last clear_output().
  std::span<const std::uint8_t> output() const;
  void clear_output();

  enum class Step { Done, NeedMore, Failed };
  // Takes the handshake as far as the bytes received allow. After Failed, output() may hold
  // the alert that tells the client why, and failure() the reason.
  Step handshake();
  const std::string& failure() const { return failure_; }

  // Decrypts into `to`: the count, or 0 when a whole record has not yet arrived. Throws
  // TlsError when the client closed TLS or sent what does not decrypt.
  std::size_t read(std::span<std::uint8_t> to);
  // Encrypts `bytes` into output().
  void write(std::span<const std::uint8_t> bytes);
  // Decrypted or encrypted input that a poll of the socket would no longer show.
  bool input_waiting() const;
  // What was received but not yet taken as TLS: the bytes after the last record, which a
  // client that encrypts only its login sends in clear.
  std::vector<std::uint8_t> take_unread_input();

  // "TLSv1.2", "TLSv1.3".
  std::string version() const;

 private:
  SslPtr ssl_;
  BIO* in_ = nullptr;   // owned by ssl_
  BIO* out_ = nullptr;  // owned by ssl_
  std::string failure_;
};

}  // namespace erpsim::tds
