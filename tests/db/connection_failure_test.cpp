#include <gtest/gtest.h>

#include "db/connection_failure.h"
#include "main/result_lines.h"

namespace {

// What a failure means comes from the database layer's classification (tested with the
// drivers' reports); here only its mapping to the run's codes.
TEST(ConnectionFailure, EachMeaningGivesItsCode) {
  struct Case {
    const char* message;
    odbc::ErrorKind kind;
    int code;
  };
  const Case cases[] = {
      {"", odbc::ErrorKind::Other, 20},
      {"Unable to connect: Adaptive Server is unavailable or does not exist", odbc::ErrorKind::ServerUnreachable, 21},
      {"Timeout expired", odbc::ErrorKind::Timeout, 22},
      {"Login failed for user 'quelvo'.", odbc::ErrorKind::LoginRefused, 23},
      {"Cannot open database \"X\" requested by the login.", odbc::ErrorKind::DatabaseUnavailable, 24},
      // a connection lost after the server answered is not an unreachable server
      {"Unable to connect to data source Unexpected EOF from the server", odbc::ErrorKind::ConnectionLost, 999},
      {"Can't open lib 'x'", odbc::ErrorKind::DriverMissing, 999},
      {"Something else", odbc::ErrorKind::Other, 999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::code_of(app::connection_failure_line(db::classify_connection_failure(c.message, c.kind), c.message).result), c.code) << c.message;
  }
  // A missing driver's words follow the text that tells it.
  EXPECT_EQ(app::render(app::connection_failure_line(db::ConnectFailure::DriverMissing, "Can't open lib 'x'")),
            "ERROR;999;Na lokálním počítači není nainstalován SQL Server Native Client.,(Can't open lib 'x')");
}

}  // namespace
