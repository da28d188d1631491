// PRELOGIN and a TLS 1.2 ClientHello built byte by byte, and the answers read with every
// length checked: the bytes come from whatever listens at the server's address.

#include "db/odbc/prelogin_messages.h"

#include <random>
#include <utility>

namespace odbc {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kEndOfMessage = 0x01;

std::string u16be(std::size_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string u24be(std::size_t v) { return static_cast<char>((v >> 16) & 0xFF) + u16be(v); }
std::size_t read_be(std::string_view s, std::size_t at, std::size_t bytes) {
  std::size_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// A TLS extension: its type, then its data with a 2-byte length.
std::string extension(std::uint16_t type, std::string_view data) { return u16be(type) + u16be(data.size()) + std::string(data); }

bool is_ip_address(std::string_view host) {
  return host.find(':') != std::string_view::npos || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

std::string tds_packet(std::uint8_t type, std::string_view payload) {
  std::string p;
  p += static_cast<char>(type);
  p += static_cast<char>(kEndOfMessage);
  p += u16be(kHeaderSize + payload.size());
  p += std::string("\0\0\x01\0", 4);  // SPID, packet 1, window
  return p + std::string(payload);
}

std::string prelogin_request(std::uint8_t encryption) {
  // VERSION, ENCRYPTION, INSTOPT, THREADID, MARS: five entries of five bytes and the end.
  const std::string values[] = {std::string("\x0B\x00\x00\x00\x00\x00", 6), std::string(1, static_cast<char>(encryption)),
                                std::string(1, '\0'), std::string(4, '\0'), std::string(1, '\0')};
  std::string table, data;
  std::size_t offset = 5 * 5 + 1;
  for (std::size_t i = 0; i < 5; ++i) {
    table += static_cast<char>(i);
    table += u16be(offset) + u16be(values[i].size());
    offset += values[i].size();
    data += values[i];
  }
  return tds_packet(kPreloginPacket, table + '\xFF' + data);
}

std::optional<std::uint8_t> prelogin_encryption(std::string_view answer) {
  for (std::size_t at = 0; at < answer.size(); at += 5) {
    const auto option = static_cast<std::uint8_t>(answer[at]);
    if (option == 0xFF) return std::nullopt;
    if (at + 5 > answer.size()) return std::nullopt;
    const std::size_t offset = read_be(answer, at + 1, 2), length = read_be(answer, at + 3, 2);
    if (offset + length > answer.size()) return std::nullopt;
    if (option == 0x01 && length >= 1) return static_cast<std::uint8_t>(answer[offset]);
  }
  return std::nullopt;
}

std::optional<std::string> PacketCollector::next_message() {
  while (!malformed_ && pending_.size() >= kHeaderSize) {
    const std::size_t length = read_be(pending_, 2, 2);
    if (length < kHeaderSize) {
      malformed_ = true;
      break;
    }
    if (pending_.size() < length) break;
    const bool last = (pending_[1] & kEndOfMessage) != 0;
    message_.append(pending_, kHeaderSize, length - kHeaderSize);
    pending_.erase(0, length);
    if (last) return std::exchange(message_, {});
  }
  return std::nullopt;
}

std::string tls12_client_hello(std::string_view server_name, bool tds8) {
  std::string random(32, '\0');
  std::random_device device;
  for (char& c : random) c = static_cast<char>(device() & 0xFF);
  // ECDHE with ECDSA or RSA, then plain RSA, each AES-GCM before AES-CBC: one of them is
  // every TLS 1.2 server's.
  const std::string suites("\xC0\x2B\xC0\x2F\xC0\x2C\xC0\x30\xCC\xA9\xCC\xA8\xC0\x09\xC0\x13\xC0\x0A\xC0\x14"
                           "\x00\x9C\x00\x9D\x00\x2F\x00\x35",
                           28);
  std::string extensions;
  if (!server_name.empty() && !is_ip_address(server_name)) {
    const std::string entry = '\0' + u16be(server_name.size()) + std::string(server_name);
    extensions += extension(0x0000, u16be(entry.size()) + entry);
  }
  extensions += extension(0x000A, u16be(6) + std::string("\x00\x1D\x00\x17\x00\x18", 6));  // x25519, P-256, P-384
  extensions += extension(0x000B, std::string("\x01\x00", 2));                            // uncompressed points
  const std::string signatures("\x04\x03\x05\x03\x08\x04\x08\x05\x04\x01\x05\x01\x02\x01\x02\x03", 16);
  extensions += extension(0x000D, u16be(signatures.size()) + signatures);
  extensions += extension(0xFF01, std::string(1, '\0'));  // secure renegotiation
  if (tds8) extensions += extension(0x0010, u16be(8) + std::string("\x07tds/8.0", 8));
  const std::string body = std::string("\x03\x03", 2) + random + '\0' + u16be(suites.size()) + suites +
                           std::string("\x01\x00", 2) + u16be(extensions.size()) + extensions;
  const std::string handshake = '\x01' + u24be(body.size()) + body;
  return std::string("\x16\x03\x01", 3) + u16be(handshake.size()) + handshake;
}

void ServerHelloReader::add(std::string_view bytes) {
  records_ += bytes;
  constexpr std::size_t kRecordHeader = 5;
  while (!refused_ && !certificate_ && records_.size() >= kRecordHeader) {
    const auto type = static_cast<std::uint8_t>(records_[0]);
    const std::size_t length = read_be(records_, 3, 2);
    if (records_.size() < kRecordHeader + length) return;
    if (type != 0x16) {  // an alert, or anything but a handshake before the certificate
      refused_ = true;
      return;
    }
    handshake_.append(records_, kRecordHeader, length);
    records_.erase(0, kRecordHeader + length);
    read_handshake_messages();
  }
}

void ServerHelloReader::read_handshake_messages() {
  constexpr std::size_t kMessageHeader = 4;
  constexpr std::uint8_t kServerHello = 2, kCertificate = 11;
  while (!refused_ && !certificate_ && handshake_.size() >= kMessageHeader) {
    const auto type = static_cast<std::uint8_t>(handshake_[0]);
    const std::size_t length = read_be(handshake_, 1, 3);
    if (handshake_.size() < kMessageHeader + length) return;
    const std::string_view body(handshake_.data() + kMessageHeader, length);
    if (type == kCertificate) {
      // The list's length, then each certificate's length and DER; the server's own first.
      if (body.size() < 6 || read_be(body, 3, 3) > body.size() - 6) {
        refused_ = true;
        return;
      }
      certificate_ = std::string(body.substr(6, read_be(body, 3, 3)));
      return;
    }
    if (type != kServerHello) {
      refused_ = true;  // a server that shows no certificate
      return;
    }
    handshake_.erase(0, kMessageHeader + length);
  }
}

}  // namespace odbc
