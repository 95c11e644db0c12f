// The cost of serving a block to the control: the frames alone, and a
// read-in over a pseudo-terminal with the simulated control of the tests
// on the far end, where the counters tell the serving thread's own
// processor time per block apart from the wall time of the round trip.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "benchmark/benchmark.h"
#include "simulated_control.h"
#include "splitter/tools/serve.h"
#include "splitter/tools/serve_protocol.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"

namespace {

constexpr char kBlock[] = "12345 L X+123.456 Y-78.9 Z-2.25 R0 F500";

// The frame made and read back, as the two ends of the line do.
void BM_BlockFrameAndReader(benchmark::State& state) {
  wire::FrameReader reader;
  wire::Received item;
  for (auto _ : state) {
    const std::string frame = wire::blockFrame(kBlock, wire::SendForm{});
    for (const char c : frame) reader.take(c, item);
    benchmark::DoNotOptimize(item.checked);
  }
}
BENCHMARK(BM_BlockFrameAndReader);

class QuietFace : public ServeFace {
 public:
  void say(const std::string&) override {}
  void progress(const std::string&, std::size_t, std::size_t) override {}
};

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One program of state.range(0) blocks read in per iteration.
void BM_ReadInOverAPseudoTerminal(benchmark::State& state) {
  const auto blocks = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tncsplit-serve-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "BENCH.H").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "0 BEGIN PGM 1 MM\r\n";
    for (std::size_t i = 1; i + 1 < blocks; ++i) out << i << " L X+" << i % 997 << " Y-78.9 Z-2.25 R0 F500\r\n";
    out << blocks - 1 << " END PGM 1 MM\r\n";
  }
  double serverCpu = 0;
  std::size_t served = 0;
  for (auto _ : state) {
    SimulatedControl control;
    ServeOptions options;
    options.port = control.portName();
    options.files = {file};
    QuietFace face;
    sys::breakRequested = 0;
    double cpu = 0;
    std::thread server([&] {
      const double start = threadCpuSeconds();
      try {
        servePrograms(options, face);
      } catch (const RunError&) {
      }
      cpu = threadCpuSeconds() - start;
    });
    if (!control.awaitPeripheral(5000)) {
      state.SkipWithError("the server did not open the port");
      sys::breakRequested = 1;
      server.join();
      break;
    }
    const SimulatedControl::ReadIn got = control.readIn("%1E", nullptr, 10000, false);
    sys::breakRequested = 1;
    server.join();
    serverCpu += cpu;
    served += got.blockCount;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(served));
  state.counters["server_cpu_us_per_block"] = served == 0 ? 0 : serverCpu * 1e6 / static_cast<double>(served);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadInOverAPseudoTerminal)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
