// The fault switches that later tests use to provoke a silent server and lost connections.
#include <gtest/gtest.h>

#include "erpsim/support/tds_fixture.h"
#include "support/batch_log.h"

namespace erpsimtest {
namespace {

// Two connections, one after the other, each sending three batches; prints what each got.
const char* kTwoConnections =
    "for c in (conn, connect()):\n"
    "    k = c.cursor()\n"
    "    for i in range(3):\n"
    "        try:\n"
    "            k.execute('select 1')\n"
    "            print(k.fetchall(), end=' ')\n"
    "        except Exception as e:\n"
    "            print(type(e).__name__, end=' ')\n"
    "            break\n"
    "    print()\n";

TEST(FaultSwitch, DropAtBatchClosesTheFirstConnectionToGetThereOnly) {
  erpsim::tds::ServerOptions options;
  options.drop_at_batch = 2;
  InProcessServer server(options);
  auto p = run_pytds(server.port(), kTwoConnections);
  EXPECT_EQ(p.out, "[(1,)] ClosedConnectionError \n[(1,)] [(1,)] [(1,)] \n") << p.err;
  // The batch that was not answered was received all the same.
  EXPECT_EQ(testsupport::parse_batch_log(server.log_text()).size(), 5u);
}

TEST(FaultSwitch, DropEveryClosesEachConnectionAtItsBatch) {
  erpsim::tds::ServerOptions options;
  options.drop_at_batch = 1;
  options.drop_every = true;
  InProcessServer server(options);
  auto p = run_pytds(server.port(), kTwoConnections);
  EXPECT_EQ(p.out, "ClosedConnectionError \nClosedConnectionError \n") << p.err;
}

TEST(FaultSwitch, DroppedConnectionIsReportedByTheOdbcDriver) {
  erpsim::tds::ServerOptions options;
  options.drop_at_batch = 1;
  InProcessServer server(options);
  auto r = run_isql(server.port(), "select 1");
  EXPECT_NE(r.out.find("Unexpected EOF from the server"), std::string::npos) << r.out << r.err;
}

TEST(FaultSwitch, SilentLoginLetsTheClientsLoginTimeOutFire) {
  erpsim::tds::ServerOptions options;
  options.silent_login = true;
  InProcessServer server(options);
  // login_timeout=3 in the fixture.
  auto p = run_pytds(server.port(), "print('connected')");
  EXPECT_NE(p.out.find("CONNECT-ERROR"), std::string::npos) << p.out << p.err;
  EXPECT_NE(p.out.find("imeout"), std::string::npos) << p.out;
  EXPECT_EQ(server.log_text(), "");
}

}  // namespace
}  // namespace erpsimtest
