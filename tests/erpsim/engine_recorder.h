// A store, a session and a ResultSink that records what a batch produced, for engine tests.
#pragma once

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace enginetest {

struct Recorded {
  bool ok = true;  // execute_batch's result
  std::vector<std::vector<erpsim::ColumnInfo>> sets;
  std::vector<std::vector<std::string>> rows;  // per set, each row as "a|b|NULL"
  std::vector<erpsim::ServerMessage> messages;
  std::vector<std::string> dones;  // "done 3", "done -" (no count), "proc 0", "out 3 @b=42"

  // The rows of result set `i` joined by "\n".
  std::string set_text(std::size_t i = 0) const;
  // Every message as "number: text".
  std::string messages_text() const;
};

class RecordingSink : public erpsim::ResultSink {
 public:
  explicit RecordingSink(Recorded& r) : r_(r) {}
  void begin_rows(const std::vector<erpsim::ColumnInfo>& columns) override;
  void row(std::span<const erpsim::ValueView> values) override;
  void statement_done(std::optional<std::int64_t> row_count, bool in_proc, erpsim::StatementKind kind) override;
  void procedure_done(int return_status) override;
  void return_value(const erpsim::ReturnValue& v) override;
  void message(const erpsim::ServerMessage& msg) override;
  bool cancelled() const override { return false; }

 private:
  Recorded& r_;
};

std::string value_text(const erpsim::ValueView& v);

struct Engine {
  std::unique_ptr<erpsim::Store> store;
  std::unique_ptr<erpsim::Session> session;
  Engine();
  Recorded run(const std::string& sql);
  Recorded call(const erpsim::RpcCall& call);
  std::unique_ptr<erpsim::Session> another_session();
};



inline std::string value_text(const erpsim::ValueView& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char buf[64];  // the shortest text that reads back as the same double
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, *d).ptr);
  }
  if (auto* s = std::get_if<std::string_view>(&v)) return std::string(*s);
  return "<bytes>";
}

inline std::string Recorded::set_text(std::size_t i) const {
  std::string out;
  if (i >= rows.size()) return "<no result set>";
  for (const auto& r : rows[i]) out += (out.empty() ? "" : "\n") + r;
  return out;
}

inline std::string Recorded::messages_text() const {
  std::string out;
  for (const auto& m : messages) out += (out.empty() ? "" : "\n") + std::to_string(m.number) + ": " + m.text;
  return out;
}

inline void RecordingSink::begin_rows(const std::vector<erpsim::ColumnInfo>& columns) {
  r_.sets.push_back(columns);
  r_.rows.emplace_back();
}

inline void RecordingSink::row(std::span<const erpsim::ValueView> values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "|" : "") + value_text(values[i]);
  r_.rows.back().push_back(line);
}

inline void RecordingSink::statement_done(std::optional<std::int64_t> row_count, bool, erpsim::StatementKind) {
  r_.dones.push_back(row_count ? "done " + std::to_string(*row_count) : "done -");
}

inline void RecordingSink::procedure_done(int return_status) { r_.dones.push_back("proc " + std::to_string(return_status)); }

inline void RecordingSink::return_value(const erpsim::ReturnValue& v) {
  r_.dones.push_back("out " + std::to_string(v.ordinal) + " " + v.name + "=" + value_text(erpsim::view_of(v.value)));
}

inline void RecordingSink::message(const erpsim::ServerMessage& msg) { r_.messages.push_back(msg); }

inline Engine::Engine() {
  store = erpsim::open_store({});
  session = another_session();
}

inline std::unique_ptr<erpsim::Session> Engine::another_session() {
  return store->open_session(erpsim::LoginInfo{"quelvo", "ERP", "Quelvo", "localhost"});
}

inline Recorded Engine::run(const std::string& sql) {
  Recorded r;
  RecordingSink sink(r);
  r.ok = session->execute_batch(sql, sink);
  return r;
}

inline Recorded Engine::call(const erpsim::RpcCall& call) {
  Recorded r;
  RecordingSink sink(r);
  r.ok = session->execute_rpc(call, sink);
  return r;
}


}  // namespace enginetest
