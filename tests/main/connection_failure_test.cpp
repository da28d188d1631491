#include <gtest/gtest.h>

#include "main/connection_failure.h"

namespace {

TEST(ConnectionFailure, MessageTextsAndDriverReportsGiveTheirCodes) {
  struct Case {
    const char* message;
    ErrorKind kind;
    int code;
  };
  const Case cases[] = {
      {"", ErrorKind::Other, 20},
      {"Named Pipes Provider: Could not open a connection to SQL Server [53]. ", ErrorKind::Other, 21},
      {"Named Pipes Provider: Could not open a connection to SQL Server [53].", ErrorKind::Other, 999},
      {"Unable to connect: Adaptive Server is unavailable or does not exist", ErrorKind::ServerUnreachable, 21},
      {"Unable to connect to data source Unknown host machine name.", ErrorKind::ServerUnreachable, 21},
      {"Unable to complete login process due to delay in opening server connection", ErrorKind::Other, 22},
      {"Timeout expired Unable to connect to data source", ErrorKind::Timeout, 22},
      {"Login timeout expired", ErrorKind::Timeout, 22},
      {"Login failed for user 'quelvo'.", ErrorKind::LoginRefused, 23},
      {"Ends with Login failed for user", ErrorKind::Other, 23},
      {"login failed for user 'x'", ErrorKind::Other, 999},  // case-sensitive
      {"Cannot open database \"X\" requested by the login. The login failed. Login failed for user 'q'.",
       ErrorKind::DatabaseUnavailable, 24},
      {"Something else", ErrorKind::Other, 999},
      {"Something else", ErrorKind::ConnectionLost, 999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionFailureCode(ClassifyConnectionFailure(c.message, c.kind)), c.code) << c.message;
  }
}

}  // namespace
