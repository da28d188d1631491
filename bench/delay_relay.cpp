// The tests' TCP relay as a program, for the slow-link benchmark (bench/slow_link.sh):
//
//   delay_relay SERVER_PORT DELAY_MS
//
// forwards every connection to 127.0.0.1:SERVER_PORT, each byte DELAY_MS milliseconds late in
// either direction. Prints "listening on 127.0.0.1:PORT" once it listens; on SIGTERM or
// SIGINT it stops and prints "requests N": the requests of the first connection (its runs of
// bytes from the client), the round trips it cost.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "support/tcp_relay.h"

namespace {

int number(const char* text, int most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 0 || value > most) {
    std::cerr << "delay_relay: not a number from 0 to " << most << ": " << text << "\n";
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: delay_relay SERVER_PORT DELAY_MS\n";
    return 2;
  }
  const int server_port = number(argv[1], 65535);
  const std::chrono::milliseconds delay(number(argv[2], 60000));

  // Taken by sigwait below; the relay's threads inherit the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::size_t requests = 0;
  {
    testsupport::TcpRelay relay(server_port, std::nullopt, delay);
    std::cout << "listening on 127.0.0.1:" << relay.port() << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
    const auto runs = relay.first_connection();
    requests = static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [](const testsupport::Exchange& run) {
      return run.direction == testsupport::Direction::ClientToServer;
    }));
  }
  std::cout << "requests " << requests << std::endl;
  return 0;
}
