// How erpsim encrypts a connection, as SQL Server does by its settings: the answer to the
// client's ENCRYPTION option in PRELOGIN, and the TLS handshake that follows, carried in
// PRELOGIN packets (TDS 7) or straight on the socket before any packet (TDS 8).
#pragma once

#include <cstdint>

#include "tds/packet_stream.h"
#include "tds/protocol.h"

namespace erpsim::tds {

enum class EncryptionSetting {
  Off,         // no certificate: ENCRYPT_NOT_SUP to every client, as before TLS was configured
  Offered,     // a certificate, encryption not forced: the login at least, all when asked
  Forced,      // "Force Encryption": everything encrypted; a client that cannot is refused
  StrictOnly,  // "Force Strict Encryption": TDS 8 alone, TLS before the first packet
};

enum class TlsVersion { Tls12, Tls13 };
struct TlsVersions {
  TlsVersion lowest = TlsVersion::Tls12;
  TlsVersion highest = TlsVersion::Tls13;
};

// What a connection gets.
enum class Protection { None, LoginOnly, All };

struct EncryptionAnswer {
  bool answered = true;  // false: the connection ends without a PRELOGIN answer
  std::uint8_t option = kEncryptNotSup;  // the ENCRYPTION option of the answer
  bool refused = false;  // the connection ends after the answer
  Protection protection = Protection::None;
  const char* refusal = "";  // why, for erpsim's standard error
};

// MS-TDS 2.2.6.5's table for a client's ENCRYPTION option in a PRELOGIN sent in clear.
EncryptionAnswer answer_encryption(EncryptionSetting setting, std::uint8_t client_option);

class TlsSession;

// The TDS 7 handshake: TLS's bytes inside PRELOGIN packets both ways until it is done.
// Throws TlsError (the reason) when it fails, ProtocolError when the client sends another
// packet, ConnectionClosed when it leaves.
void handshake_in_packets(TlsSession& tls, PacketReader& in, PacketWriter& out);

// The TDS 8 handshake, straight on the socket; `received` are the client's first bytes.
// Throws as handshake_in_packets.
void handshake_on_socket(TlsSession& tls, ByteStream& stream, std::span<const std::uint8_t> received);

}  // namespace erpsim::tds
