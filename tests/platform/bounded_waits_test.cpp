// The waits the platform layer bounds: a call that does not return, a name lookup, the UDP
// exchange with a SQL Server Browser. Limits are checked with a generous margin only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/bounded_call.h"
#include "platform/name_lookup.h"
#include "platform/stop_request.h"
#include "platform/udp_exchange.h"
#include "support/name_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(FinishBy, GivesUpOnACallThatDoesNotReturnAndLetsItEndAlone) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  const int before = platform::calls_left_running();
  EXPECT_FALSE(platform::finish_by(
      [release] {
        while (!*release) std::this_thread::sleep_for(milliseconds(5));
      },
      Clock::now() + milliseconds(50)));
  EXPECT_EQ(platform::calls_left_running(), before + 1);
  *release = true;
  for (int i = 0; i < 400 && platform::calls_left_running() != before; ++i) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(platform::calls_left_running(), before);

  int result = 0;
  EXPECT_TRUE(platform::finish_by([&] { result = 42; }, Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(result, 42);
  EXPECT_THROW(platform::finish_by([] { throw std::runtime_error("x"); }, Clock::now() + std::chrono::seconds(30)),
               std::runtime_error);
}

TEST(LookUpHost, AddressesNeedNoLookupAndUnknownNamesSaySo) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  EXPECT_EQ(platform::look_up_host("127.0.0.1", 1434, deadline).size(), 1u);
  EXPECT_FALSE(platform::look_up_host("::1", 1434, deadline).empty());
  EXPECT_FALSE(platform::look_up_host("localhost", 1434, deadline).empty());
  if (testsupport::name_service_tells_unknown_hosts("an unknown host name is told as such")) {
    EXPECT_THROW(platform::look_up_host(testsupport::kNoSuchHost, 1434, deadline), platform::UnknownHostError);
  }
  // A deadline already past leaves no time for a name service.
  EXPECT_THROW(platform::look_up_host(testsupport::kNoSuchHost, 1434, Clock::now()), platform::NameLookupTimeout);
}

// A UDP socket on 127.0.0.1 that answers each datagram with `reply` (none: stays silent).
class UdpPeer {
 public:
  explicit UdpPeer(std::string reply) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), reply_(std::move(reply)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    timeval tv{0, 100000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    thread_ = std::thread([this] {
      char buf[2048];
      while (!stop_) {
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        if (::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len) <= 0) continue;
        ++received_;
        if (!reply_.empty())
          ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
      }
    });
  }
  ~UdpPeer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int received() const { return received_; }

 private:
  int fd_;
  int port_ = 0;
  std::string reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
};

TEST(AskOverUdp, EndsAnsweredRefusedOrAtTheDeadline) {
  const auto take_all = [](std::string_view) { return true; };
  {
    UdpPeer answering("hello");
    EXPECT_EQ(platform::ask_over_udp("127.0.0.1", answering.port(), {"q1", "q2"}, Clock::now() + std::chrono::seconds(30),
                                     milliseconds(500), take_all),
              platform::UdpExchangeEnd::Answered);
  }
  {
    UdpPeer silent("");
    const auto started = Clock::now();
    EXPECT_EQ(platform::ask_over_udp("127.0.0.1", silent.port(), {"q"}, started + milliseconds(700), milliseconds(200),
                                     take_all),
              platform::UdpExchangeEnd::NoAnswer);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));
    EXPECT_GE(silent.received(), 2);  // asked again while it waited
  }
  int closed_port = 0;
  { closed_port = UdpPeer("").port(); }
  EXPECT_EQ(platform::ask_over_udp("127.0.0.1", closed_port, {"q"}, Clock::now() + std::chrono::seconds(30),
                                   milliseconds(500), take_all),
            platform::UdpExchangeEnd::Refused);
  // An answer that is not taken is waited past.
  UdpPeer wrong("junk");
  EXPECT_EQ(platform::ask_over_udp("127.0.0.1", wrong.port(), {"q"}, Clock::now() + milliseconds(300), milliseconds(100),
                                   [](std::string_view) { return false; }),
            platform::UdpExchangeEnd::NoAnswer);
}

TEST(Activity, TheLatestMarkIsCurrentUntilItGoes) {
  EXPECT_EQ(platform::current_activity(), "");
  {
    platform::Activity outer("importing");
    EXPECT_EQ(platform::current_activity(), "importing for 0 s");
    {
      platform::Activity inner("waiting for the import batch's reply");
      EXPECT_EQ(platform::current_activity(), "waiting for the import batch's reply for 0 s");
    }
    EXPECT_EQ(platform::current_activity(), "importing for 0 s");
  }
  EXPECT_EQ(platform::current_activity(), "");
}

}  // namespace
