// The few messages of a look at how a server encrypts, before any login (MS-TDS): a
// PRELOGIN with the ENCRYPTION option and the server's answer to it, and the first flight
// of a TLS 1.2 handshake, far enough to read the certificate the server shows, which TLS
// 1.2 sends in clear. No key is agreed and nothing is encrypted: the look ends there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace odbc {

// The ENCRYPTION option's values.
enum PreloginEncryption : std::uint8_t {
  kEncryptOff = 0x00,     // can encrypt, wants the login encrypted; from a server: login only
  kEncryptOn = 0x01,      // wants (from a server: gives) the whole connection encrypted
  kEncryptNotSup = 0x02,  // cannot encrypt
  kEncryptReq = 0x03,     // from a server: requires the whole connection encrypted
};

inline constexpr std::uint8_t kPreloginPacket = 0x12;
inline constexpr std::uint8_t kReplyPacket = 0x04;

// One TDS packet, end of message, holding `payload` (at most 4088 bytes).
std::string tds_packet(std::uint8_t type, std::string_view payload);

// A PRELOGIN message asking for `encryption`, as a client of TDS 7.4 sends it.
std::string prelogin_request(std::uint8_t encryption);

// The ENCRYPTION option of a server's PRELOGIN answer (the data of its reply); nothing when
// the answer is not one.
std::optional<std::uint8_t> prelogin_encryption(std::string_view answer);

// Whole TDS packets out of a stream of bytes: their data, message by message.
class PacketCollector {
 public:
  void add(std::string_view bytes) { pending_ += bytes; }
  // The data of the next whole message; nothing until its last packet is in. Sets
  // malformed() when the bytes are not TDS packets.
  std::optional<std::string> next_message();
  bool malformed() const { return malformed_; }

 private:
  std::string pending_;
  std::string message_;
  bool malformed_ = false;
};

// A TLS 1.2 ClientHello record offering the usual ECDHE and RSA suites with AES-GCM;
// `server_name` goes in the SNI extension when it is a host name; `tds8` adds the ALPN
// protocol "tds/8.0" of a TDS 8 client.
std::string tls12_client_hello(std::string_view server_name, bool tds8);

// The server's TLS records after a ClientHello, read as far as its certificate.
class ServerHelloReader {
 public:
  void add(std::string_view bytes);
  // The DER of the certificate the server shows first, once its Certificate message is in.
  const std::optional<std::string>& certificate() const { return certificate_; }
  // The server answered with an alert or something that is not a TLS 1.2 handshake: no
  // certificate will come.
  bool refused() const { return refused_; }

 private:
  void read_handshake_messages();
  std::string records_;
  std::string handshake_;
  std::optional<std::string> certificate_;
  bool refused_ = false;
};

}  // namespace odbc
