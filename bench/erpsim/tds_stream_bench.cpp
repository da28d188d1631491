// How fast erpsim's protocol layer puts a result set on the wire: rows of a typical list
// view encoded by the batch responder into 4 KiB packets over a local socket, drained by a
// reader thread. The engine is left out; this is the part the export benchmark must never
// wait for.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "tds/request_responder.h"

namespace {

using erpsim::ColumnInfo;
using erpsim::SqlType;
using erpsim::Value;

std::vector<ColumnInfo> view_columns() {
  auto col = [](const char* name, SqlType type, int length = 0, int precision = 0, int scale = 0) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.length = length;
    c.precision = precision;
    c.scale = scale;
    return c;
  };
  return {col("ID", SqlType::Int),
          col("CisloOrg", SqlType::Int),
          col("Nazev", SqlType::NVarChar, 100),
          col("Misto", SqlType::NVarChar, 100),
          col("PSC", SqlType::VarChar, 10),
          col("ICO", SqlType::NVarChar, 20),
          col("Kredit", SqlType::Decimal, 0, 19, 6),
          col("Blokovano", SqlType::Bit),
          col("Poznamka", SqlType::NVarChar, 255),
          col("CasAktualizace", SqlType::DateTime)};
}

std::vector<Value> view_row() {
  return {Value{std::int64_t{123456}},
          Value{std::int64_t{1042}},
          Value{std::string("Žluťoučký kůň, s.r.o.")},
          Value{std::string("České Budějovice")},
          Value{std::string("370 01")},
          Value{std::string("25596641")},
          Value{std::string("150000.250000")},
          Value{std::int64_t{0}},
          Value{},
          Value{std::string("2023-11-05 14:30:00.000")}};
}

void BM_StreamViewRows(benchmark::State& state) {
  const auto rows = state.range(0);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  erpsim::tds::Socket server(fds[0]);
  std::atomic<std::uint64_t> received{0};
  std::thread drain([fd = fds[1], &received] {
    std::vector<char> buf(256 * 1024);
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      received += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  });
  erpsim::tds::ByteStream stream(server);
  erpsim::tds::PacketReader in(stream);
  erpsim::tds::PacketWriter out(stream, 4096);
  const auto columns = view_columns();
  const auto values = view_row();
  const auto views = erpsim::views_of(values);
  for (auto _ : state) {
    erpsim::tds::RequestResponder responder(out, in, erpsim::tds::kTds74, "ERPSIM");
    responder.begin_rows(columns);
    for (std::int64_t i = 0; i < rows; ++i) responder.row(views);
    responder.statement_done(rows, false, erpsim::StatementKind::Select);
    responder.finish(true);
  }
  server.shutdown();
  drain.join();
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(received.load()));
}
BENCHMARK(BM_StreamViewRows)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
