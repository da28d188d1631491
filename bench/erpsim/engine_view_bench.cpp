// Streaming a list view of about a million rows through the engine, as the export benchmark
// reads it from erpsim: select * From <view over a table>, rows handed to a sink that drops them.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "engine/engine.h"

namespace {

class CountingSink : public erpsim::ResultSink {
 public:
  void begin_rows(const std::vector<erpsim::ColumnInfo>&) override {}
  void row(std::span<const erpsim::ValueView> values) override {
    ++rows;
    benchmark::DoNotOptimize(values.data());
  }
  void statement_done(std::optional<std::int64_t>, bool, erpsim::StatementKind) override {}
  void procedure_done(int) override {}
  void message(const erpsim::ServerMessage& m) override {
    if (m.severity > 10) error = m.text;
  }
  bool cancelled() const override { return false; }
  std::int64_t rows = 0;
  std::string error;
};

struct BenchStore {
  std::unique_ptr<erpsim::Store> store = erpsim::open_store({});
  std::unique_ptr<erpsim::Session> session =
      store->open_session(erpsim::LoginInfo{"quelvo", "ERP", "Quelvo", "localhost"});

  void run(const std::string& sql) {
    CountingSink sink;
    session->execute_batch(sql, sink);
    if (!sink.error.empty()) throw std::runtime_error(sink.error);
  }

  BenchStore() {
    run("CREATE TABLE B_Rows (ID int IDENTITY(1,1) NOT NULL PRIMARY KEY, Kod nvarchar(30) NOT NULL, "
        "Nazev nvarchar(100) NULL, Castka numeric(19,6) NULL, Pocet int NULL, Kurz float NULL, "
        "Aktivni bit NOT NULL DEFAULT 1, Datum datetime NULL)");
    run("CREATE VIEW hvw_Bench AS SELECT R.ID, R.Kod, R.Nazev, R.Castka, R.Pocet, R.Kurz, R.Aktivni, "
        "R.Datum AS CasAktualizace FROM B_Rows R");
    run("INSERT INTO B_Rows (Kod, Nazev, Castka, Pocet, Kurz, Datum) "
        "VALUES (N'K-0001', N'Židle kuchyňská; buk', 1234.5, 3, 25.125, '20240101 10:00:00')");
    for (int i = 0; i < 20; ++i)  // 2^20 rows
      run("INSERT INTO B_Rows (Kod, Nazev, Castka, Pocet, Kurz, Datum) SELECT Kod, Nazev, Castka + 1, Pocet, Kurz, Datum FROM B_Rows");
  }
};

void BM_StreamMillionRowView(benchmark::State& state) {
  static BenchStore store;
  std::int64_t rows = 0;
  for (auto _ : state) {
    CountingSink sink;
    store.session->execute_batch("select * From hvw_Bench Where [CasAktualizace]>'19700101 02:00:00'", sink);
    rows = sink.rows;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_StreamMillionRowView)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
