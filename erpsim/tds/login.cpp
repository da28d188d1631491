// Reading the PRELOGIN and LOGIN7 messages, and the PRELOGIN answer.

#include "tds/login.h"

#include <vector>

#include "tds/text_codec.h"

namespace erpsim::tds {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
std::uint16_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// Fixed part of LOGIN7 up to and including the database's offset and length.
constexpr std::size_t kLogin7Fixed = 72;

}  // namespace

Prelogin parse_prelogin(std::span<const std::uint8_t> data) {
  Prelogin result;
  for (std::size_t at = 0;; at += 5) {
    if (at >= data.size()) throw ProtocolError("PRELOGIN option table has no terminator");
    std::uint8_t option = data[at];
    if (option == kPreloginTerminator) break;
    if (at + 5 > data.size()) throw ProtocolError("PRELOGIN option table is cut short");
    std::size_t offset = (data[at + 1] << 8) | data[at + 2];
    std::size_t length = (data[at + 3] << 8) | data[at + 4];
    if (offset + length > data.size()) throw ProtocolError("PRELOGIN option lies outside the message");
    if (option == kPreloginEncryption && length >= 1) result.encryption = data[offset];
  }
  return result;
}

void send_prelogin_response(PacketWriter& out, std::uint8_t encryption) {
  // VERSION (6 bytes), ENCRYPTION (1), INSTOPT (1), THREADID (0), MARS (1), terminator.
  struct Option {
    std::uint8_t token;
    std::vector<std::uint8_t> value;
  };
  const Option options[] = {
      {kPreloginVersion, {16, 0, 0x03, 0xE8, 0, 0}},
      {kPreloginEncryption, {encryption}},
      {kPreloginInstance, {0}},
      {kPreloginThreadId, {}},
      {kPreloginMars, {0}},
  };
  constexpr std::size_t kCount = std::size(options);
  std::uint16_t offset = static_cast<std::uint16_t>(kCount * 5 + 1);
  out.begin_message(kTabularResult);
  for (const auto& o : options) {
    out.u8(o.token);
    out.u16be(offset);
    out.u16be(static_cast<std::uint16_t>(o.value.size()));
    offset = static_cast<std::uint16_t>(offset + o.value.size());
  }
  out.u8(kPreloginTerminator);
  for (const auto& o : options) out.put(o.value.data(), o.value.size());
  out.end_message();
}

Login7 parse_login7(std::span<const std::uint8_t> data) {
  if (data.size() < kLogin7Fixed) throw ProtocolError("LOGIN7 message is too short");
  auto field = [&](std::size_t at, bool password = false) {
    std::size_t offset = le16(data, at);
    std::size_t chars = le16(data, at + 2);
    if (offset + 2 * chars > data.size()) throw ProtocolError("LOGIN7 field lies outside the message");
    std::vector<std::uint8_t> bytes(data.begin() + offset, data.begin() + offset + 2 * chars);
    if (password) {
      // Undo the client's obfuscation: XOR with 0xA5, then swap the nibbles.
      for (auto& b : bytes) {
        b ^= 0xA5;
        b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
      }
    }
    return utf16le_to_utf8(bytes);
  };
  Login7 login;
  login.tds_version = le32(data, 4);
  login.packet_size = le32(data, 8);
  login.integrated_security = (data[25] & 0x80) != 0;  // OptionFlags2.fIntSecurity
  login.host = field(36);
  login.user = field(40);
  login.password = field(44, true);
  login.application = field(48);
  login.server = field(52);
  login.language = field(64);
  login.database = field(68);
  return login;
}

}  // namespace erpsim::tds
