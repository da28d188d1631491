// libFuzzer harness of erpsim's engine behind the front end: the input is a batch run in a new
// session of one store with the ERP schema (translation to SQLite, the interpreter, the value
// conversions). The store outlives the runs, so a batch may see what earlier ones created;
// loops end when the sink cancels the batch after a fixed number of steps.
#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace {

using namespace erpsim;

class CountingSink : public ResultSink {
 public:
  void begin_rows(const std::vector<ColumnInfo>&) override {}
  void row(std::span<const ValueView>) override {}
  void statement_done(std::optional<std::int64_t>, bool, StatementKind) override {}
  void procedure_done(int) override {}
  void message(const ServerMessage&) override {}
  bool cancelled() const override { return ++checks_ > 5000; }

 private:
  mutable int checks_ = 0;
};

Store& store() {
  static std::unique_ptr<Store> s = open_store(StoreOptions{"", true, "ERP"});
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;  // long batches add time, not paths
  auto session = store().open_session(LoginInfo{"quelvo", "ERP", "fuzz", "localhost"});
  CountingSink sink;
  session->execute_batch(std::string(reinterpret_cast<const char*>(data), size), sink);
  return 0;
}
