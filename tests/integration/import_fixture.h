// The fixture of the new-order tests: erpsim with its demo data, a quelvo of its own with
// settings that fit the demo rows, and what the tests look at (the result lines, what the
// program sent, the ERP's rows).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/session.h"
#include "integration/test_server.h"
#include "support/golden_batches.h"
#include "support/quelvo_run.h"

namespace testsupport {

// `doc` with `from` (which must occur) replaced by `to`, the first occurrence only.
std::string edited(std::string doc, const std::string& from, const std::string& to);

class Import : public ::testing::Test {
 protected:
  explicit Import(std::vector<std::string> erpsim_args = {"--demo"});

  // The settings that fit the demo rows.
  IniKeys settings() const;

  // Runs new-order on the document's bytes; gives the lines written. Standard error must be
  // expected_err_ (nothing, unless a test says otherwise).
  std::vector<std::string> run(const std::string& xml, const std::string& locale = "C.UTF-8");
  // The same with another action that takes an order document (check-order).
  std::vector<std::string> run_action(const std::string& action, const std::string& xml,
                                      const std::string& locale = "C.UTF-8");

  // The statements the program sent, without the session options that every connection
  // sends ahead of its first one.
  std::vector<std::string> statements_sent() const;

  // The first column of every row of `select`, NULL as "NULL", through a session of its own.
  std::vector<std::string> column(const std::string& select);

  std::vector<std::string> snapshot();

  // The rows of the documents, their lines and the organisations.
  std::vector<std::string> counts();

  TestServer server_;
  QuelvoInstall install_;
  db::Session inspect_;
  int runs_ = 0;
  std::string expected_err_;
};

}  // namespace testsupport
