// The protocol server in-process on a free port over the fake engine, and the real
// clients (FreeTDS tsql and bsqldb, unixODBC isql over the FreeTDS driver, pytds) run as
// child processes against it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "erpsim/support/fake_store.h"
#include "support/process.h"
#include "tds/server.h"

namespace erpsimtest {

class InProcessServer {
 public:
  explicit InProcessServer(erpsim::tds::ServerOptions options = {});
  ~InProcessServer();
  int port() const { return port_; }
  std::string log_text() const { return testsupport::read_file(dir_ / "batches.log"); }

 private:
  testsupport::TempDir dir_;
  FakeStore store_;
  std::unique_ptr<erpsim::tds::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

struct Login {
  std::string user = "quelvo";
  std::string password = "quelvo";
  std::string database = "ERP";
  std::string tds_version = "7.4";  // empty: the client's default
};

// tsql with `sql` as one batch ("go" appended). Output: rows and messages as tsql prints them.
testsupport::ProcessResult run_tsql(int port, const std::string& sql, const Login& login = {},
                                    std::map<std::string, std::string> env = {});
// bsqldb with `sql` on standard input; columns separated by '|'.
testsupport::ProcessResult run_bsqldb(int port, const std::string& sql, const Login& login = {});
// isql -b with a DSN-less FreeTDS connection string; columns separated by '|'.
testsupport::ProcessResult run_isql(int port, const std::string& sql, const Login& login = {});
// pytds: runs `body` (Python, with `conn` an open autocommit connection and `cur` a cursor)
// after connecting; a failed connect prints "CONNECT-ERROR <number> <message>".
testsupport::ProcessResult run_pytds(int port, const std::string& body, const Login& login = {});

}  // namespace erpsimtest
