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
  const std::string& certificate_pem() const { return server_->certificate_pem(); }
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
  std::string tds_version = "7.4";  // empty: the client's default; pytds: a Python expression
};

// tsql with `sql` as one batch ("go" appended). Output: rows and messages as tsql prints them.
testsupport::ProcessResult run_tsql(int port, const std::string& sql, const Login& login = {},
                                    std::map<std::string, std::string> env = {});
// bsqldb with `sql` on standard input; columns separated by '|'.
testsupport::ProcessResult run_bsqldb(int port, const std::string& sql, const Login& login = {});
// isql -b with a DSN-less FreeTDS connection string; columns separated by '|'.
testsupport::ProcessResult run_isql(int port, const std::string& sql, const Login& login = {});
// freebcp "<query>" queryout <out> -c -t";" (character mode, fields separated by ';').
testsupport::ProcessResult run_freebcp_queryout(int port, const std::string& query, const std::string& out,
                                                const Login& login = {});
// pytds: runs `body` (Python, with `conn` an open autocommit connection, `cur` a cursor and
// connect() opening another) after connecting; a failed connect prints
// "CONNECT-ERROR <number> <message>". Login::tds_version is a Python expression here
// (e.g. "pytds.tds_base.TDS72"); "7.4" or empty leave pytds's default, 7.4.
testsupport::ProcessResult run_pytds(int port, const std::string& body, const Login& login = {});

}  // namespace erpsimtest
