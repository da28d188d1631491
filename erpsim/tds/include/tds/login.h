// The two client messages of a login: PRELOGIN and LOGIN7.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tds/packet_stream.h"

namespace erpsim::tds {

struct Prelogin {
  std::uint8_t encryption = kEncryptOff;  // what the client asked for
};

// Throws ProtocolError when the option table runs outside the message.
Prelogin parse_prelogin(std::span<const std::uint8_t> data);

// Sends the server's PRELOGIN answer with this ENCRYPTION option; no MARS.
void send_prelogin_response(PacketWriter& out, std::uint8_t encryption);

struct Login7 {
  std::uint32_t tds_version = 0;  // as the client sent it, e.g. kTds74
  std::uint32_t packet_size = 0;
  bool integrated_security = false;
  std::string host;
  std::string user;
  std::string password;  // de-obfuscated
  std::string application;
  std::string server;
  std::string language;
  std::string database;
};

// Throws ProtocolError when the message is shorter than its fixed part or a field lies
// outside it.
Login7 parse_login7(std::span<const std::uint8_t> data);

}  // namespace erpsim::tds
