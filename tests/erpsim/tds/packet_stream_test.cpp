// The packet reader over a socket pair: what a client queues must arrive intact.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tds/packet_stream.h"

namespace erpsim::tds {
namespace {

std::vector<std::uint8_t> packet(std::uint8_t type, std::size_t payload, std::uint8_t fill) {
  std::vector<std::uint8_t> p(kHeaderSize + payload, fill);
  p[0] = type;
  p[1] = kStatusEom;
  p[2] = static_cast<std::uint8_t>((kHeaderSize + payload) >> 8);
  p[3] = static_cast<std::uint8_t>(kHeaderSize + payload);
  p[4] = p[5] = p[6] = p[7] = 0;
  return p;
}

void send_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// A client that queued more than the reader's 64 KiB buffer while a batch ran: the reader's
// look for ATTENTION filled the buffer, then took recv's 0 (no room to read into) for a
// closed connection, and the running batch was dropped.
TEST(PacketReader, PacketsQueuedBeyondTheBufferAreNotAClosedConnection) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Socket server(fds[0]), client(fds[1]);
  ByteStream stream(server);
  PacketReader reader(stream);

  constexpr int kPackets = 20;  // 20 x 4 KiB
  for (int i = 0; i < kPackets; ++i) send_all(client.fd(), packet(kSqlBatch, 4096 - kHeaderSize, static_cast<std::uint8_t>(i)));
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(reader.attention_arrived()) << "look " << i;

  for (int i = 0; i < kPackets; ++i) {
    const Message m = reader.read_message();
    EXPECT_EQ(m.type, kSqlBatch);
    ASSERT_EQ(m.data.size(), 4096 - kHeaderSize);
    EXPECT_EQ(m.data.front(), static_cast<std::uint8_t>(i));
    EXPECT_EQ(m.data.back(), static_cast<std::uint8_t>(i));
  }
  send_all(client.fd(), packet(kAttention, 0, 0));
  EXPECT_TRUE(reader.attention_arrived());
  client = Socket();
  EXPECT_THROW(reader.read_message(), ConnectionClosed);
}

}  // namespace
}  // namespace erpsim::tds
