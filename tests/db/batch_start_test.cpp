#include <gtest/gtest.h>

#include "db/batch_start.h"

namespace {

TEST(MustStartBatch, TheStatementsThatTSqlTakesOnlyFirst) {
  const struct {
    const char* sql;
    bool first;
  } cases[] = {
      {"CREATE PROCEDURE dbo.p AS RETURN 1", true},
      {"create proc p as return 1", true},
      {"\r\n  /* Import */\r\n-- a note\r\nALTER VIEW v AS SELECT 1", true},
      {"/* outer /* nested */ still a comment */ CREATE FUNCTION f() RETURNS int AS BEGIN RETURN 1 END", true},
      {"CREATE OR ALTER TRIGGER t ON T AFTER INSERT AS RETURN", true},
      {"CREATE DEFAULT d AS 0", true},
      {"CREATE SCHEMA s", true},
      {"CREATE TABLE T (N int)", false},
      {"CREATE UNIQUE INDEX i ON T (N)", false},
      {"ALTER SCHEMA s TRANSFER dbo.T", false},
      {"ALTER TABLE T ADD M int", false},
      {"select 1 CREATE VIEW v AS SELECT 1", false},
      {"CREATE OR REPLACE VIEW v AS SELECT 1", false},
      {"CREATEVIEW", false},
      {"-- CREATE VIEW v AS SELECT 1", false},
      {"/* CREATE VIEW v AS SELECT 1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::must_start_batch(c.sql), c.first) << c.sql;
  }
}

}  // namespace
