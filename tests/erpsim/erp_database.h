// The ERP database of erpsim in process, for the tests of the ERP objects: a store with the
// demo data, sessions prepared as Quelvo prepares its own, and a sink that keeps results as text.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace erptest {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// A value as text: NULL as "NULL", numbers without trailing zeros, so that a check does not
// depend on whether a decimal arrives as text, integer or double.
inline std::string text_of(const erpsim::Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return "NULL";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
    return std::string(buffer, end);
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    const bool decimal = !s->empty() && s->find_first_not_of("-0123456789.") == std::string::npos &&
                         s->find('.') != std::string::npos;
    if (!decimal) return *s;
    std::string trimmed = s->substr(0, s->find_last_not_of('0') + 1);
    if (trimmed.back() == '.') trimmed.pop_back();
    return trimmed;
  }
  return "<bytes>";
}

class RecordingSink : public erpsim::ResultSink {
 public:
  std::vector<Rows> results;
  std::vector<std::vector<erpsim::ColumnInfo>> columns;
  std::vector<erpsim::ServerMessage> errors;

  void begin_rows(const std::vector<erpsim::ColumnInfo>& cols) override {
    results.emplace_back();
    columns.push_back(cols);
  }
  void row(std::span<const erpsim::Value> values) override {
    Row& row = results.back().emplace_back();
    for (const erpsim::Value& value : values) row.push_back(text_of(value));
  }
  void statement_done(std::optional<std::int64_t>, bool) override {}
  void procedure_done(int) override {}
  void message(const erpsim::ServerMessage& msg) override {
    if (msg.severity > 10) errors.push_back(msg);
  }
  bool cancelled() const override { return false; }
};

inline std::string error_texts(const RecordingSink& sink) {
  std::string texts;
  for (const auto& e : sink.errors) texts += std::to_string(e.number) + " line " + std::to_string(e.line) + ": " + e.text + "\n";
  return texts;
}

inline const char* const kSessionOptions =
    "SET NOCOUNT ON\r\nSET ANSI_NULLS ON\r\nSET ANSI_NULL_DFLT_ON ON\r\nSET ANSI_PADDING ON\r\n"
    "SET ANSI_WARNINGS ON\r\nSET QUOTED_IDENTIFIER ON\r\nSET CURSOR_CLOSE_ON_COMMIT OFF\r\n"
    "SET CONCAT_NULL_YIELDS_NULL ON\r\nSET IMPLICIT_TRANSACTIONS OFF\r\nSET DATEFORMAT dmy\r\n"
    "SET DATEFIRST 1\r\nSET XACT_ABORT ON\r\nSET ARITHABORT ON\r\nSET NUMERIC_ROUNDABORT OFF\r\n"
    "SET LOCK_TIMEOUT -1\r\n";

// One database with the demo data, and sessions on it logged in as Quelvo's are.
class ErpDatabase {
 public:
  ErpDatabase() {
    erpsim::StoreOptions options;
    options.demo_data = true;
    store_ = erpsim::open_store(options);
  }

  std::unique_ptr<erpsim::Session> session() {
    erpsim::LoginInfo login;
    login.login = "quelvo";
    login.database = "ERP";
    login.application = "Quelvo";
    auto s = store_->open_session(login);
    run(*s, kSessionOptions);
    return s;
  }

  // Runs a batch that must not fail.
  static RecordingSink run(erpsim::Session& session, const std::string& sql) {
    RecordingSink sink;
    session.execute_batch(sql, sink);
    EXPECT_EQ(error_texts(sink), "") << sql;
    return sink;
  }

  // The rows of a query's first result set.
  static Rows query(erpsim::Session& session, const std::string& sql) {
    RecordingSink sink = run(session, sql);
    if (sink.results.empty()) {
      ADD_FAILURE() << "no result set: " << sql;
      return {};
    }
    return sink.results.front();
  }

 private:
  std::unique_ptr<erpsim::Store> store_;
};

}  // namespace erptest
