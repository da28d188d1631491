// Databases a client creates and drops (a test suite installing the ERP schema itself into a
// fresh one), with SQL Server's errors.
#include <gtest/gtest.h>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;
using enginetest::Recorded;
using enginetest::RecordingSink;

Recorded run_on(erpsim::Session& session, const std::string& sql) {
  Recorded r;
  RecordingSink sink(r);
  r.ok = session.execute_batch(sql, sink);
  return r;
}

TEST(EngineDatabases, CreatedDatabaseIsEmptyAndOwnedByItsSessionsUntilDropped) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE DATABASE [Fresh_1] COLLATE Czech_CI_AS").ok);
  EXPECT_EQ(e.store->find_database("FRESH_1"), std::optional<std::string>("Fresh_1"));
  EXPECT_EQ(e.run("CREATE DATABASE fresh_1").messages_text(),
            "1801: Database 'fresh_1' already exists. Choose a different database name.");

  auto fresh = e.store->open_session(erpsim::LoginInfo{"quelvo", "Fresh_1", "tests", "localhost"});
  // No ERP schema there until a client installs it; what it creates stays there.
  EXPECT_EQ(run_on(*fresh, "SELECT COUNT(*) FROM TabCisOrg").messages_text(), "208: Invalid object name 'TabCisOrg'.");
  ASSERT_TRUE(run_on(*fresh, "CREATE TABLE TabCisOrg (ID int NOT NULL)").ok);
  EXPECT_EQ(run_on(*fresh, "SELECT DB_NAME(), COUNT(*) FROM TabCisOrg").set_text(), "Fresh_1|0");
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM TabCisOrg").set_text(), "0");  // ERP's own, untouched

  EXPECT_EQ(e.run("DROP DATABASE Fresh_1").messages_text(),
            "3702: Cannot drop database \"Fresh_1\" because it is currently in use.");
  fresh.reset();
  EXPECT_TRUE(e.run("DROP DATABASE Fresh_1").ok);
  EXPECT_FALSE(e.store->find_database("Fresh_1"));
  EXPECT_EQ(e.run("DROP DATABASE Fresh_1").messages_text(),
            "3701: Cannot drop the database 'Fresh_1', because it does not exist or you do not have permission.");
  EXPECT_TRUE(e.run("DROP DATABASE IF EXISTS Fresh_1").ok);
  EXPECT_EQ(e.run("CREATE DATABASE Other COLLATE Latin1_General_CI_AS").messages[0].number, 156);
}

}  // namespace
