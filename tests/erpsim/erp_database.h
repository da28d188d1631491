// The ERP database of erpsim in process, for the tests of the ERP objects: a store with the
// demo data and sessions prepared as Quelvo prepares its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "erpsim/engine_recorder.h"

namespace erptest {

inline const char* const kSessionOptions =
    "SET NOCOUNT ON\r\nSET ANSI_NULLS ON\r\nSET ANSI_NULL_DFLT_ON ON\r\nSET ANSI_PADDING ON\r\n"
    "SET ANSI_WARNINGS ON\r\nSET QUOTED_IDENTIFIER ON\r\nSET CURSOR_CLOSE_ON_COMMIT OFF\r\n"
    "SET CONCAT_NULL_YIELDS_NULL ON\r\nSET IMPLICIT_TRANSACTIONS OFF\r\nSET DATEFORMAT dmy\r\n"
    "SET DATEFIRST 1\r\nSET XACT_ABORT ON\r\nSET ARITHABORT ON\r\nSET NUMERIC_ROUNDABORT OFF\r\n"
    "SET LOCK_TIMEOUT -1\r\n";

class ErpDatabase {
 public:
  ErpDatabase() {
    erpsim::StoreOptions options;
    options.demo_data = true;
    store_ = erpsim::open_store(options);
  }

  std::unique_ptr<erpsim::Session> session() {
    auto s = store_->open_session(erpsim::LoginInfo{"quelvo", "ERP", "Quelvo", "localhost"});
    run(*s, kSessionOptions);
    return s;
  }

  static enginetest::Recorded execute(erpsim::Session& session, const std::string& sql) {
    enginetest::Recorded r;
    enginetest::RecordingSink sink(r);
    r.ok = session.execute_batch(sql, sink);
    return r;
  }

  // Runs a batch that must succeed without any message.
  static enginetest::Recorded run(erpsim::Session& session, const std::string& sql) {
    enginetest::Recorded r = execute(session, sql);
    EXPECT_TRUE(r.ok) << sql;
    EXPECT_EQ(r.messages_text(), "") << sql;
    return r;
  }

  // The rows of the first result set, "a|b|NULL" each, joined by "\n".
  static std::string query(erpsim::Session& session, const std::string& sql) { return run(session, sql).set_text(); }

 private:
  std::unique_ptr<erpsim::Store> store_;
};

}  // namespace erptest
