// erpsim's TDS server: listens on a loopback address, one thread per connection, every connection
// served by a session of the one shared Store.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "sync/mutex.h"
#include "tds/batch_log.h"
#include "tds/encryption.h"
#include "tds/packet_stream.h"

namespace erpsim::tds {

struct EncryptionOptions {
  EncryptionSetting setting = EncryptionSetting::Offered;
  std::string certificate_file;  // PEM; empty: a certificate made at start
  std::string key_file;          // PEM, the certificate's key
  // The names of the certificate made at start; empty: those of the address listened on.
  std::vector<std::string> certificate_names;
  bool certificate_expired = false;  // the certificate made at start expired yesterday
  TlsVersions versions;
};

struct ServerOptions {
  std::string login = "quelvo";
  std::string password = "quelvo";
  std::string server_name = "ERPSIM";  // shown in ERROR and INFO tokens
  std::string log_file;                // empty: no batch log
  bool refuse_logins = false;          // every login fails with 18456
  bool silent_login = false;           // read the login and never answer
  int drop_at_batch = 0;               // close the connection when its n-th batch arrives
  bool drop_every = false;             // ... on every connection, not only the first to get there
  int stall_at_batch = 0;              // never answer a connection's n-th batch, nor anything after it
  EncryptionOptions encryption;
};

class TlsContext;

// State the connections share: the options, the batch log and the fault switches' memory.
struct ServerContext {
  Store& store;
  ServerOptions options;
  std::unique_ptr<BatchLog> log;
  std::atomic<bool> dropped_once{false};
  std::shared_ptr<const TlsContext> tls;  // none: encryption is off, whatever the options say
};

class Server {
 public:
  // Throws std::runtime_error when the log file cannot be opened.
  Server(Store& store, ServerOptions options);
  ~Server();  // stops and joins everything
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds address:port (an IPv4 address; port 0: a free port) and listens, with the
  // certificate of the options or one made for the address. Returns the port. Throws
  // std::runtime_error when the address cannot be bound, TlsError when the certificate
  // cannot be read or made.
  int listen(const std::string& address, int port);
  // The certificate shown to clients, PEM; empty while encryption is off. After listen().
  const std::string& certificate_pem() const { return certificate_pem_; }
  // Accepts connections until stop(); each gets its own thread.
  void run() EXCLUDES(mutex_);
  // Makes run() return, closes every connection and waits for their threads. Thread-safe,
  // not async-signal-safe.
  void stop() EXCLUDES(mutex_);

 private:
  struct Client {
    Socket socket;
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  void reap_finished() EXCLUDES(mutex_);
  void prepare_tls(const std::string& address);

  ServerContext context_;
  std::string certificate_pem_;
  Socket listener_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> stopping_{false};
  Mutex mutex_;
  // The accepting thread adds clients and reaps the finished; stop() takes them all.
  std::list<Client> clients_ GUARDED_BY(mutex_);
  int next_id_ GUARDED_BY(mutex_) = 1;
};

}  // namespace erpsim::tds
