// The real erpsim binary with its engine and demo data, driven by the real clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "erpsim/support/tds_fixture.h"
#include "support/batch_log.h"
#include "support/erpsim_server.h"

namespace erpsimtest {
namespace {

const char* const kViews[] = {"hvw_ClientsOrganizace",         "hvw_Delivery_Addresses",
                              "hvw_Stock_Cards_SkladoveKarty", "hvw_Orders_ObjednavkyZakazky",
                              "hvw_Molvar_Currencies_CisMeny", "hvw_Molvar_Countries_CisZemi"};

TEST(ErpsimBinary, EveryListViewReachesEveryClient) {
  testsupport::ErpsimServer server({.extra_args = {"--demo"}});
  for (const char* view : kViews) {
    SCOPED_TRACE(view);
    std::string sql = std::string("select * From ") + view;
    auto p = run_pytds(server.port(), "cur.execute('" + sql +
                                          "')\n"
                                          "rows = cur.fetchall()\n"
                                          "print(len(rows) > 0, len(set(len(r) for r in rows)))\n");
    EXPECT_EQ(p.out, "True 1\n") << p.err;
    auto i = run_isql(server.port(), sql);
    EXPECT_EQ(i.err, "");
    EXPECT_NE(i.out, "");
    auto t = run_tsql(server.port(), sql);
    EXPECT_EQ(t.err.find("Msg "), std::string::npos) << t.err;
  }
  EXPECT_EQ(server.stderr_text(), "");
}

TEST(ErpsimBinary, SessionKnowsItsDatabaseAndApplication) {
  testsupport::ErpsimServer server;
  auto p = run_pytds(server.port(), "cur.execute('select DB_NAME(), APP_NAME()')\nprint(cur.fetchall())\n");
  EXPECT_EQ(p.out, "[('ERP', 'pytds-test')]\n") << p.err;
  auto log = testsupport::parse_batch_log(server.log_text());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().application, "pytds-test");
  EXPECT_EQ(log.back().sql, "select DB_NAME(), APP_NAME()");
}

// freebcp asks for the query's columns under SET FMTONLY ON before it runs the query.
TEST(ErpsimBinary, FreebcpQueryoutWritesTheViewsRows) {
  testsupport::ErpsimServer server({.extra_args = {"--demo"}});
  testsupport::TempDir dir;
  const auto out = (dir / "currencies.txt").string();
  auto p = run_freebcp_queryout(server.port(), "select Kod, Nazev, Kurz from hvw_Molvar_Currencies_CisMeny order by Kod",
                                out);
  ASSERT_EQ(p.exit_code, 0) << p.out << p.err;
  EXPECT_EQ(testsupport::read_file(out), "CZK;Česká koruna;1.000000\nEUR;Euro;25.125000\nHUF;Maďarský forint;6.450000\n");
  EXPECT_NE(server.log_text().find("SET FMTONLY ON select Kod"), std::string::npos) << server.log_text();
  EXPECT_EQ(server.stderr_text(), "");
}

TEST(ErpsimBinary, SigtermStopsTheServerCleanlyWithConnectionsOpen) {
  testsupport::ErpsimServer server({.extra_args = {"--silent-login"}});
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto status = server.process().stop(SIGTERM);
  ::close(fd);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace erpsimtest
