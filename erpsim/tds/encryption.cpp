// The ENCRYPTION option's table and the two ways of carrying a TLS handshake.

#include "tds/encryption.h"

#include "tds/tls_session.h"

namespace erpsim::tds {

EncryptionAnswer answer_encryption(EncryptionSetting setting, std::uint8_t client_option) {
  // The high bit asks for a client certificate, which erpsim does not check.
  const std::uint8_t wish = client_option & 0x7F;
  const bool client_cannot = wish == kEncryptNotSup;
  const bool client_asks = wish == kEncryptOn || wish == kEncryptReq;
  switch (setting) {
    case EncryptionSetting::Off:
      // A client that insists gives up on the answer.
      return {.option = kEncryptNotSup,
              .refused = client_asks,
              .refusal = "the client requires encryption, which erpsim does not offer (--no-encryption)"};
    case EncryptionSetting::Offered:
      if (client_cannot) return {.option = kEncryptNotSup};
      if (client_asks) return {.option = kEncryptOn, .protection = Protection::All};
      return {.option = kEncryptOff, .protection = Protection::LoginOnly};
    case EncryptionSetting::Forced:
      if (client_asks) return {.option = kEncryptOn, .protection = Protection::All};
      return {.option = kEncryptReq,
              .refused = client_cannot,
              .protection = Protection::All,
              .refusal = "the client cannot encrypt, and erpsim requires encryption (--force-encryption)"};
    case EncryptionSetting::StrictOnly:
      break;
  }
  return {.answered = false,
          .refused = true,
          .refusal = "the client did not start with TLS (TDS 8), which erpsim requires (--force-strict-encryption)"};
}

namespace {

void send_wrapped(TlsSession& tls, PacketWriter& out) {
  const std::span<const std::uint8_t> bytes = tls.output();
  if (bytes.empty()) return;
  out.begin_message(kPrelogin);
  out.put(bytes.data(), bytes.size());
  out.end_message();
  tls.clear_output();
}

}  // namespace

void handshake_in_packets(TlsSession& tls, PacketReader& in, PacketWriter& out) {
  for (;;) {
    const Message msg = in.read_message();
    if (msg.type != kPrelogin) {
      throw ProtocolError("expected the TLS handshake in PRELOGIN packets, got packet type " + std::to_string(msg.type));
    }
    tls.put_received(msg.data);
    const TlsSession::Step step = tls.handshake();
    send_wrapped(tls, out);
    if (step == TlsSession::Step::Failed) throw TlsError(tls.failure());
    if (step == TlsSession::Step::Done) return;
  }
}

void handshake_on_socket(TlsSession& tls, ByteStream& stream, std::span<const std::uint8_t> received) {
  tls.put_received(received);
  for (;;) {
    const TlsSession::Step step = tls.handshake();
    stream.send_raw(tls.output());
    tls.clear_output();
    if (step == TlsSession::Step::Failed) throw TlsError(tls.failure());
    if (step == TlsSession::Step::Done) return;
    tls.put_received(stream.receive_raw());
  }
}

}  // namespace erpsim::tds
