// TDS packets over one socket: messages read whole, responses written in packets of the
// negotiated size.

#include "tds/packet_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tds/tls_session.h"

namespace erpsim::tds {

namespace {

// Far above any batch the program sends; stops a broken client from exhausting memory.
constexpr std::size_t kMaxMessage = 64u * 1024 * 1024;

}  // namespace

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

void Socket::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

ByteStream::ByteStream(Socket& socket) : socket_(socket) {}

ByteStream::~ByteStream() = default;

namespace {

// recv() with its retries: the count, 0 at the end of the stream or on a failure, -1 when
// nothing is there and `block` is false.
long receive_from(int fd, std::uint8_t* to, std::size_t n, bool block) {
  for (;;) {
    const ssize_t got = ::recv(fd, to, n, block ? 0 : MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (!block && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
    return 0;
  }
}

}  // namespace

long ByteStream::receive(std::span<std::uint8_t> to, bool block) {
  if (!tls_) return receive_from(socket_.fd(), to.data(), to.size(), block);
  try {
    for (;;) {
      if (const std::size_t n = tls_->read(to); n > 0) return static_cast<long>(n);
      encrypted_.resize(64 * 1024);
      const long got = receive_from(socket_.fd(), encrypted_.data(), encrypted_.size(), block);
      if (got <= 0) return got;
      tls_->put_received({encrypted_.data(), static_cast<std::size_t>(got)});
    }
  } catch (const std::runtime_error&) {
    return 0;  // TLS failed or was closed: the connection is over either way
  }
}

void ByteStream::send_raw(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::send(socket_.fd(), p, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ConnectionClosed("connection lost while sending");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ByteStream::send(std::span<const std::uint8_t> bytes) {
  if (!tls_) return send_raw(bytes);
  tls_->write(bytes);
  send_raw(tls_->output());
  tls_->clear_output();
}

std::vector<std::uint8_t> ByteStream::receive_raw() {
  std::vector<std::uint8_t> bytes(16 * 1024);
  const long got = receive_from(socket_.fd(), bytes.data(), bytes.size(), true);
  if (got <= 0) throw ConnectionClosed("connection closed by the client during the TLS handshake");
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

bool ByteStream::input_buffered() const { return tls_ && tls_->input_waiting(); }

void ByteStream::start_tls(std::unique_ptr<TlsSession> tls, std::span<const std::uint8_t> received) {
  tls_ = std::move(tls);
  tls_->put_received(received);
}

std::vector<std::uint8_t> ByteStream::end_tls() {
  std::vector<std::uint8_t> rest = tls_->take_unread_input();
  tls_.reset();
  encrypted_ = {};
  return rest;
}

bool PacketReader::fill(bool block) {
  if (begin_ > 0 && begin_ == end_) begin_ = end_ = 0;
  if (end_ == buf_.size()) {
    std::copy(buf_.begin() + begin_, buf_.begin() + end_, buf_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  // A full buffer holds whole packets the client queued; they wait there for read_message.
  // (recv into no room would return 0, which means a closed connection.)
  if (end_ == buf_.size()) return false;
  const long n = stream_.receive({buf_.data() + end_, buf_.size() - end_}, block);
  if (n > 0) {
    end_ += static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0) closed_ = true;
  return false;
}

void PacketReader::leave_tls() {
  end_tls_after_packet_ = false;
  const std::vector<std::uint8_t> clear = stream_.end_tls();
  if (buf_.size() - end_ < clear.size()) {
    std::copy(buf_.begin() + begin_, buf_.begin() + end_, buf_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  if (buf_.size() - end_ < clear.size()) throw ProtocolError("too much sent in clear after the encrypted login");
  std::copy(clear.begin(), clear.end(), buf_.begin() + end_);
  end_ += clear.size();
}

std::uint8_t PacketReader::peek_first_byte() {
  while (end_ == begin_) {
    if (!fill(true)) throw ConnectionClosed("connection closed by the client before it sent anything");
  }
  return buf_[begin_];
}

std::vector<std::uint8_t> PacketReader::take_unread() {
  std::vector<std::uint8_t> unread(buf_.begin() + begin_, buf_.begin() + end_);
  begin_ = end_ = 0;
  return unread;
}

Message PacketReader::read_message() {
  Message message;
  attention_ = false;
  bool first = true;
  for (;;) {
    while (end_ - begin_ < kHeaderSize) {
      if (!fill(true)) throw ConnectionClosed("connection closed by the client");
    }
    const std::uint8_t* h = buf_.data() + begin_;
    std::size_t length = (h[2] << 8) | h[3];
    if (length < kHeaderSize) throw ProtocolError("packet length " + std::to_string(length) + " is below the header size");
    while (end_ - begin_ < length) {
      if (begin_ > 0 && buf_.size() - begin_ < length) {
        std::copy(buf_.begin() + begin_, buf_.begin() + end_, buf_.begin());
        end_ -= begin_;
        begin_ = 0;
      }
      if (!fill(true)) throw ConnectionClosed("connection closed by the client in the middle of a packet");
    }
    h = buf_.data() + begin_;
    std::uint8_t type = h[0];
    bool last = (h[1] & kStatusEom) != 0;
    if (first) {
      message.type = type;
      message.first_status = h[1];
      first = false;
    }
    message.ignored |= (h[1] & kStatusIgnore) != 0;
    if (message.data.size() + length > kMaxMessage) throw ProtocolError("message longer than 64 MiB");
    message.data.insert(message.data.end(), h + kHeaderSize, h + length);
    begin_ += length;
    if (end_tls_after_packet_) leave_tls();
    if (last || type == kAttention) return message;
  }
}

bool PacketReader::attention_arrived() {
  if (attention_ || closed_) return true;
  if (!stream_.input_buffered()) {
    pollfd p{stream_.fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
  }
  if (!fill(false) && closed_) return true;
  // Anything but an ATTENTION packet stays buffered for read_message.
  if (end_ - begin_ >= kHeaderSize && buf_[begin_] == kAttention) {
    std::size_t length = (buf_[begin_ + 2] << 8) | buf_[begin_ + 3];
    if (end_ - begin_ >= length) {
      begin_ += std::max(length, kHeaderSize);
      attention_ = true;
    }
  }
  return attention_;
}

PacketWriter::PacketWriter(ByteStream& stream, std::size_t packet_size) : stream_(stream) {
  set_packet_size(packet_size);
}

void PacketWriter::set_packet_size(std::size_t packet_size) {
  packet_size_ = packet_size;
  // Several packets per send() keeps system calls off the per-row path.
  std::size_t packets = std::max<std::size_t>(4, (64 * 1024) / packet_size);
  buf_.assign(packets * packet_size, 0);
  packet_ = pos_ = limit_ = nullptr;
}

void PacketWriter::begin_message(std::uint8_t type) {
  type_ = type;
  packet_ = buf_.data();
  pos_ = packet_ + kHeaderSize;
  limit_ = packet_ + packet_size_;
}

void PacketWriter::seal(bool last) {
  std::size_t length = static_cast<std::size_t>(pos_ - packet_);
  packet_[0] = type_;
  packet_[1] = last ? kStatusEom : 0;
  packet_[2] = static_cast<std::uint8_t>(length >> 8);
  packet_[3] = static_cast<std::uint8_t>(length);
  packet_[4] = 0;
  packet_[5] = 0;
  packet_[6] = packet_id_++;
  packet_[7] = 0;
}

void PacketWriter::send_sealed() { stream_.send({buf_.data(), static_cast<std::size_t>(pos_ - buf_.data())}); }

void PacketWriter::next_packet() {
  seal(false);
  if (pos_ + packet_size_ > buf_.data() + buf_.size()) {
    send_sealed();
    packet_ = buf_.data();
  } else {
    packet_ = pos_;
  }
  pos_ = packet_ + kHeaderSize;
  limit_ = packet_ + packet_size_;
}

void PacketWriter::put_slow(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    if (pos_ == limit_) next_packet();
    std::size_t chunk = std::min(n, static_cast<std::size_t>(limit_ - pos_));
    std::memcpy(pos_, data, chunk);
    pos_ += chunk;
    data += chunk;
    n -= chunk;
  }
}

void PacketWriter::end_message() {
  seal(true);
  send_sealed();
  packet_ = pos_ = limit_ = nullptr;
}

void PacketWriter::discard() { packet_ = pos_ = limit_ = nullptr; }

}  // namespace erpsim::tds
