// One client socket and the TDS packets on it: whole messages in, token streams out split
// into packets of the negotiated size, in clear or through TLS. Not thread-safe except for
// Socket::shutdown().
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tds/protocol.h"

namespace erpsim::tds {

// The peer closed the connection or the socket failed; the connection is over.
class ConnectionClosed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The peer sent something that is not TDS as erpsim understands it.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns a socket descriptor.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Ends both directions so that a thread blocked on this socket wakes up; thread-safe.
  void shutdown();

 private:
  int fd_;
};

class TlsSession;

// The bytes under the packets: the socket's own, or TLS's over it once a handshake is done.
class ByteStream {
 public:
  explicit ByteStream(Socket& socket);
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Up to to.size() bytes: the count; 0 when the connection ended (or TLS failed); -1 when
  // nothing is there now (only when !block).
  long receive(std::span<std::uint8_t> to, bool block);
  // Sends all of `bytes`. Throws ConnectionClosed.
  void send(std::span<const std::uint8_t> bytes);
  // The socket's bytes, whatever carries the stream (a handshake's own bytes). Throws
  // ConnectionClosed at the end of the stream.
  std::vector<std::uint8_t> receive_raw();
  void send_raw(std::span<const std::uint8_t> bytes);
  // Bytes wait inside TLS that a poll of the socket would not show.
  bool input_buffered() const;
  int fd() const { return socket_.fd(); }

  // From now on through `tls`, whose handshake is done; `received` were read from the socket
  // already and belong to it.
  void start_tls(std::unique_ptr<TlsSession> tls, std::span<const std::uint8_t> received);
  // Back to the socket alone. Returns what was received after the last TLS record, which
  // the client sent in clear.
  std::vector<std::uint8_t> end_tls();
  const TlsSession* tls() const { return tls_.get(); }

 private:
  Socket& socket_;
  std::unique_ptr<TlsSession> tls_;
  std::vector<std::uint8_t> encrypted_;  // what TLS reads from the socket lands here first
};

struct Message {
  std::uint8_t type = 0;
  std::uint8_t first_status = 0;  // the first packet's status: RESETCONNECTION is read there
  bool ignored = false;           // the client gave the message up before its end
  std::vector<std::uint8_t> data;
};

class PacketReader {
 public:
  explicit PacketReader(ByteStream& stream) : stream_(stream) {}
  // Reads packets up to the one marked end-of-message. Throws ConnectionClosed at the end
  // of the stream and ProtocolError on a malformed header or a message over the limit.
  Message read_message();
  // The stream leaves TLS after the next packet (a client that encrypts only its login
  // sends the rest in clear).
  void end_tls_after_next_packet() { end_tls_after_packet_ = true; }
  // The first byte the client sent, read if need be (it tells a TLS handshake from a
  // PRELOGIN packet). Throws ConnectionClosed.
  std::uint8_t peek_first_byte();
  // Bytes read from the stream but not yet taken as packets; the buffer is left empty.
  std::vector<std::uint8_t> take_unread();
  // True when an ATTENTION packet has arrived; does not block. A closed connection counts
  // as one, so that a running batch stops.
  bool attention_arrived();

 private:
  bool fill(bool block);
  void leave_tls();
  ByteStream& stream_;
  bool end_tls_after_packet_ = false;
  std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool attention_ = false;
  bool closed_ = false;
};

class PacketWriter {
 public:
  PacketWriter(ByteStream& stream, std::size_t packet_size);
  void set_packet_size(std::size_t packet_size);
  std::size_t packet_size() const { return packet_size_; }

  // Starts a message; everything put until end_message() belongs to it.
  void begin_message(std::uint8_t type);
  // Marks the last packet end-of-message and sends what is buffered. Throws ConnectionClosed.
  void end_message();
  // Forgets what is buffered but not yet sent (the connection is being dropped).
  void discard();

  void put(const void* data, std::size_t n) {
    if (n == 0) return;  // data may be null then (an empty vector's), which memcpy must not see
    if (n <= static_cast<std::size_t>(limit_ - pos_)) {
      std::memcpy(pos_, data, n);
      pos_ += n;
    } else {
      put_slow(static_cast<const std::uint8_t*>(data), n);
    }
  }
  void u8(std::uint8_t v) {
    if (pos_ == limit_) next_packet();
    *pos_++ = v;
  }
  void u16(std::uint16_t v) {
    if (limit_ - pos_ >= 2) {
      pos_[0] = static_cast<std::uint8_t>(v);
      pos_[1] = static_cast<std::uint8_t>(v >> 8);
      pos_ += 2;
    } else {
      put_le(v, 2);
    }
  }
  // Where the next n bytes go when they fit in the open packet, else nullptr; the caller
  // fills them and calls advance(n).
  std::uint8_t* contiguous(std::size_t n) { return n <= static_cast<std::size_t>(limit_ - pos_) ? pos_ : nullptr; }
  void advance(std::size_t n) { pos_ += n; }
  void u32(std::uint32_t v) { put_le(v, 4); }
  void u64(std::uint64_t v) { put_le(v, 8); }
  void u16be(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    put(b, 2);
  }
  void u32be(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    put(b, 4);
  }
  void put_le(std::uint64_t v, int bytes) {
    std::uint8_t b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    put(b, bytes);
  }
  // A UTF-16LE character; surrogate pairs for characters beyond the basic plane.
  void utf16(char32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u16(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      u16(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      u16(static_cast<std::uint16_t>(cp));
    }
  }

 private:
  void put_slow(const std::uint8_t* data, std::size_t n);
  void next_packet();
  void seal(bool last);
  void send_sealed();

  ByteStream& stream_;
  std::size_t packet_size_;
  std::uint8_t type_ = kTabularResult;
  std::uint8_t packet_id_ = 1;
  std::vector<std::uint8_t> buf_;
  std::uint8_t* packet_ = nullptr;  // header of the open packet
  std::uint8_t* pos_ = nullptr;
  std::uint8_t* limit_ = nullptr;
};

}  // namespace erpsim::tds
