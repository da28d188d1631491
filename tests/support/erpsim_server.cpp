#include "support/erpsim_server.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace testsupport {

ErpsimServer::ErpsimServer(ErpsimOptions options) {
  ProcessOptions po;
  po.args = {"--port", "0"};
  if (options.log) {
    log_file_ = dir_ / "batches.log";
    po.args.push_back("--log");
    po.args.push_back(log_file_.string());
  }
  po.args.insert(po.args.end(), options.extra_args.begin(), options.extra_args.end());
  process_ = std::make_unique<BackgroundProcess>(ERPSIM_BIN, po, dir_ / "stdout.txt", dir_ / "stderr.txt");

  const std::string prefix = "listening on 127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out = read_file(dir_ / "stdout.txt");
    auto nl = out.find('\n');
    if (nl != std::string::npos && out.compare(0, prefix.size(), prefix) == 0) {
      port_ = std::stoi(out.substr(prefix.size(), nl - prefix.size()));
      return;
    }
    if (!process_->running())
      throw std::runtime_error("erpsim ended before listening: " + read_file(dir_ / "stderr.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("erpsim did not report its port: " + read_file(dir_ / "stderr.txt"));
}

ErpsimServer::~ErpsimServer() { process_.reset(); }

std::string ErpsimServer::server_value() const { return host() + "," + std::to_string(port_); }

}  // namespace testsupport
