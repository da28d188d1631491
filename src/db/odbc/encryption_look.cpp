#include "db/odbc/encryption_look.h"

#include <memory>

#include "db/odbc/prelogin_messages.h"
#include "platform/tcp_conversation.h"

namespace odbc {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

std::unique_ptr<platform::TcpConversation> connect(const std::string& host, int port, Deadline deadline) {
  try {
    return std::make_unique<platform::TcpConversation>(host, port, deadline);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The data of the server's next TDS message; nothing when none comes whole.
std::optional<std::string> next_message(platform::TcpConversation& c, PacketCollector& packets) {
  for (;;) {
    if (auto message = packets.next_message()) return message;
    if (packets.malformed()) return std::nullopt;
    const std::optional<std::string> bytes = c.receive();
    if (!bytes || bytes->empty()) return std::nullopt;
    packets.add(*bytes);
  }
}

// Reads TLS records from `next` until the certificate is in or nothing more comes.
template <class Next>
std::optional<CertificateSummary> certificate_from(Next&& next) {
  ServerHelloReader hello;
  while (!hello.certificate() && !hello.refused()) {
    const std::optional<std::string> bytes = next();
    if (!bytes || bytes->empty()) break;
    hello.add(*bytes);
  }
  return hello.certificate() ? read_certificate(*hello.certificate()) : std::nullopt;
}

// TLS before any packet, as a TDS 8 client starts: whether it is answered, and the certificate.
void look_at_tls_first(const std::string& host, int port, const std::string& server_name, Deadline deadline,
                       EncryptionLook& look) {
  const auto c = connect(host, port, deadline);
  if (!c || !c->send(tls12_client_hello(server_name, true))) return;
  bool answered = false;
  look.certificate = certificate_from([&]() -> std::optional<std::string> {
    auto bytes = c->receive();
    answered |= bytes && !bytes->empty() && static_cast<std::uint8_t>((*bytes)[0]) == 0x16;
    return bytes;
  });
  look.tls_first = answered;
}

}  // namespace

EncryptionLook look_at_encryption(const std::string& host, int port, std::uint8_t wish, bool want_certificate,
                                  const std::string& server_name, Deadline deadline) {
  EncryptionLook look;
  const auto c = connect(host, port, deadline);
  if (!c) return look;
  look.reached = true;
  PacketCollector packets;
  if (c->send(prelogin_request(wish))) {
    if (const auto answer = next_message(*c, packets)) look.answer = prelogin_encryption(*answer);
  }
  if (!look.answer) {
    look_at_tls_first(host, port, server_name, deadline, look);
    return look;
  }
  if (!want_certificate || *look.answer == kEncryptNotSup) return look;
  // The handshake in PRELOGIN packets, as a TDS 7 client makes it.
  if (!c->send(tds_packet(kPreloginPacket, tls12_client_hello(server_name, false)))) return look;
  look.certificate = certificate_from([&] { return next_message(*c, packets); });
  return look;
}

std::optional<Cause> encryption_failure(const EncryptionChoice& choice, const std::string& host,
                                        const EncryptionLook& look, std::chrono::system_clock::time_point now) {
  if (!look.reached) return std::nullopt;
  const bool strict = choice.mode == EncryptionMode::Strict;
  if (!look.answer) return look.tls_first && !strict ? std::optional(Cause::StrictRequired) : std::nullopt;
  if (choice.mode == EncryptionMode::Optional) return std::nullopt;
  if (*look.answer == kEncryptNotSup) return Cause::EncryptionNotOffered;
  if (choice.trust_server_certificate || !look.certificate) return std::nullopt;
  const CertificateSummary& c = *look.certificate;
  if (now < c.not_before) return Cause::CertificateNotYetValid;
  if (now > c.not_after) return Cause::CertificateExpired;
  if (!certificate_names(c, choice.certificate_name.empty() ? host : choice.certificate_name))
    return Cause::CertificateForAnotherName;
  // The dates and the name hold: what is left is the issuer, whom the driver did not trust.
  return Cause::CertificateNotTrusted;
}

std::optional<Protection> protection_of(const EncryptionChoice& choice, const EncryptionLook& look) {
  if (choice.mode != EncryptionMode::Optional) return Protection::All;  // the driver takes nothing less
  if (!look.answer) return std::nullopt;
  switch (*look.answer) {
    case kEncryptOff: return Protection::LoginOnly;
    case kEncryptOn:
    case kEncryptReq: return Protection::All;
    default: return Protection::None;
  }
}

}  // namespace odbc
