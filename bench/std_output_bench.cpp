// Standard-output throughput for data lines: the list export writes millions of them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/std_output.h"

namespace {

void WriteDataLines(benchmark::State& state, const char* charset) {
  int fd = open("/dev/null", O_WRONLY);
  // A typical exported row: ids, a Czech name, a number, a Unix time.
  const std::string values[] = {"12345", "Žluťoučký kůň s.r.o.", "Praha 4", "1234.5", "1700000000"};
  std::size_t bytes = 0;
  {
    platform::StdOutput out(fd, charset);
    for (auto _ : state) {
      for (std::size_t i = 0; i < std::size(values); ++i) {
        if (i) out.write(";");
        out.write(values[i]);
        bytes += values[i].size() + 1;
      }
      out.end_line();
      bytes += 1;
    }
    out.flush();
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_DataLinesUtf8(benchmark::State& state) { WriteDataLines(state, "UTF-8"); }
void BM_DataLinesLatin2(benchmark::State& state) { WriteDataLines(state, "ISO-8859-2"); }

BENCHMARK(BM_DataLinesUtf8);
BENCHMARK(BM_DataLinesLatin2);

}  // namespace
