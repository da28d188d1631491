#include <gtest/gtest.h>

#include <vector>

#include "db/odbc/odbc_error.h"

namespace {

// The records as the drivers really report each condition (FreeTDS 1.3.17 against erpsim,
// Microsoft's drivers from their documentation), what each means and what an operator is
// told it was.
TEST(ClassifyError, EachConditionAsTheDriversReportIt) {
  using K = odbc::ErrorKind;
  using C = odbc::Cause;
  struct Case {
    const char* condition;
    std::vector<odbc::DiagRecord> records;
    bool dead;
    K kind;
    C cause;
  };
  const odbc::DiagRecord unable{"08001", 0, "Unable to connect to data source"};
  const odbc::DiagRecord eof{"01000", 20017, "Unexpected EOF from the server"};
  const Case cases[] = {
      {"FreeTDS: port closed", {{"08S01", 20009, "Unable to connect: Adaptive Server is unavailable or does not exist"}, unable},
       false, K::ServerUnreachable, C::ConnectionRefused},
      {"FreeTDS: unknown host", {unable, {"01000", 20013, "Unknown host machine name."}}, false, K::ServerUnreachable,
       C::UnknownHost},
      {"FreeTDS: silent server", {{"HYT00", 0, "Timeout expired"}, unable}, false, K::Timeout, C::LoginTimeout},
      {"FreeTDS: wrong password", {{"42000", 18456, "Login failed for user 'quelvo'."}, unable}, false,
       K::LoginRefused, C::LoginRefused},
      {"FreeTDS: unknown database",
       {{"42000", 18456, "Login failed for user 'quelvo'."},
        {"42000", 4060, "Cannot open database \"NoDb\" requested by the login. The login failed."}, unable},
       false, K::DatabaseUnavailable, C::DatabaseUnavailable},
      {"FreeTDS: dropped right after the login was answered",
       {unable, eof, {"01000", 5703, "Changed language setting to us_english."},
        {"01000", 5701, "Changed database context to 'ERP'."}},
       false, K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: the server speaks no TDS 7.4 (it hangs up)",
       {unable, eof, {"01000", 20002, "Adaptive Server connection failed"}}, false, K::ConnectionLost,
       C::ConnectionLost},
      {"FreeTDS: dropped during the login", {{"01000", 20002, "Adaptive Server connection failed"}, unable}, false,
       K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: nothing but the generic report", {unable}, false, K::Other, C::Unknown},
      {"FreeTDS: closed during a statement", {eof}, true, K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: reset during a statement", {{"HY000", 0, "Read from the server failed"}}, true, K::ConnectionLost,
       C::ConnectionLost},
      {"FreeTDS: a reply that never came, its cancel unanswered", {{"HYT00", 0, "Timeout expired"}, eof}, true,
       K::Timeout, C::LoginTimeout},
      {"lock time-out", {{"HY000", 1222, "Lock request time out period exceeded."}}, false, K::Other, C::LockTimeout},
      {"Microsoft: connection refused", {{"08001", 10061, "TCP Provider: No connection could be made"}}, false,
       K::ServerUnreachable, C::ConnectionRefused},
      {"Microsoft: no answer", {{"08001", 10060, "TCP Provider: A connection attempt failed"}}, false,
       K::ServerUnreachable, C::NoAnswer},
      {"Microsoft: unknown host", {{"08001", 11001, "TCP Provider: No such host is known."}}, false,
       K::ServerUnreachable, C::UnknownHost},
      {"Microsoft: unknown instance",
       {{"08001", -1, "SQL Server Network Interfaces: Error Locating Server/Instance Specified [xFFFFFFFF]. "}}, false,
       K::ServerUnreachable, C::InstanceUnknown},
      {"Microsoft: another network reason", {{"08001", 53, "Named Pipes Provider: Could not open a connection"}}, false,
       K::ServerUnreachable, C::Unknown},
      {"Native Client: named pipes",
       {{"08001", 53, "Named Pipes Provider: Could not open a connection to SQL Server [53]. "}}, false,
       K::ServerUnreachable, C::ConnectionRefused},
      {"Microsoft: login time-out", {{"HYT00", 0, "Login timeout expired"}}, false, K::Timeout, C::LoginTimeout},
      {"Native Client: login time-out",
       {{"08001", 0, "Unable to complete login process due to delay in opening server connection"}}, false,
       K::Timeout, C::LoginTimeout},
      {"Microsoft: wrong password", {{"28000", 18456, "Login failed for user 'q'."}}, false, K::LoginRefused,
       C::LoginRefused},
      {"Microsoft: connection lost", {{"08S01", 0, "Communication link failure"}}, false, K::ConnectionLost,
       C::ConnectionLost},
      {"driver not installed", {{"IM002", 0, "Data source name not found and no default driver specified"}}, false,
       K::DriverMissing, C::DriverMissing},
      {"driver library missing", {{"01000", 0, "Can't open lib 'libx.so' : file not found"}}, false,
       K::DriverMissing, C::DriverNotLoadable},
      {"Windows: driver library missing", {{"IM003", 160, "Specified driver could not be loaded"}}, false,
       K::DriverMissing, C::DriverNotLoadable},
      {"statement error", {{"42S02", 208, "Invalid object name 'x'."}}, false, K::Other, C::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(odbc::classify_error(c.records, c.dead), c.kind) << c.condition;
    EXPECT_EQ(odbc::to_string(odbc::classify_cause(c.records, c.dead)), odbc::to_string(c.cause)) << c.condition;
  }
}

// A time-out is the login's while connecting and a reply's after; what the caller knows
// better replaces the cause, never the kind (which decides the result line).
TEST(DatabaseError, CauseTakesWhatTheCallerKnows) {
  const odbc::DatabaseError timeout("Timeout expired", {{"HYT00", 0, "Timeout expired"}});
  EXPECT_EQ(timeout.cause(), odbc::Cause::ReplyTimeout);
  EXPECT_EQ(timeout.with_target({"erp", 1433, "", 5}).cause(), odbc::Cause::LoginTimeout);
  const odbc::DatabaseError refused("x", {{"08S01", 20009, "Unable to connect"}});
  EXPECT_EQ(refused.with_cause(odbc::Cause::NoAnswer).cause(), odbc::Cause::NoAnswer);
  EXPECT_EQ(refused.with_cause(odbc::Cause::DriverNotRecognised).kind(), odbc::ErrorKind::ServerUnreachable);
  EXPECT_EQ(odbc::DatabaseError("x", odbc::Cause::BrowserSilent).kind(), odbc::ErrorKind::ServerUnreachable);
}

TEST(DatabaseError, DatabaseErrorOutranksTheLoginFailureThatFollowsIt) {
  const odbc::DatabaseError e("x", {{"42000", 4060, "Cannot open database \"X\" requested by the login. The login failed."},
                         {"42000", 18456, "Login failed for user 'q'."}});
  EXPECT_EQ(e.kind(), odbc::ErrorKind::DatabaseUnavailable);
  EXPECT_EQ(e.native_error(), 4060);
  EXPECT_EQ(e.sql_state(), "42000");
}

TEST(DatabaseError, MessageJoinsErrorsAndDropsWarningsAndRepeats) {
  EXPECT_EQ(odbc::join_messages({{"01000", 5701, "Changed database context"},
                          {"42000", 4060, "Cannot open database."},
                          {"42000", 18456, "Login failed."},
                          {"42000", 18456, "Login failed."}}),
            "Cannot open database. Login failed.");
  EXPECT_EQ(odbc::join_messages({{"01000", 20017, "Unexpected EOF from the server"}}), "Unexpected EOF from the server");
  EXPECT_EQ(odbc::join_messages({{"08001", 0, "Unable to connect to data source"},
                          {"01000", 20013, "Unknown host machine name."}}),
            "Unable to connect to data source Unknown host machine name.");
}

}  // namespace
