// Sequential round trips of detect_render_concurrency over the bridge on one
// kept-alive loopback connection, beside the same HTTP library answering a
// fixed body with no access checks, dispatch or thread hop (the baseline).
//
//   build/bin/bridge_roundtrip_bench
//
// Prints calls per second for both and the bridge's share of the baseline.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <map>
#include <thread>

#include "bench/in_process_shell.hpp"

namespace {

void round_trips(benchmark::State& state, int port, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto res = client.Post("/api/detect_render_concurrency", headers, "{}", "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(res->body.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareHttpBaseline(benchmark::State& state) {
  httplib::Server server;
  server.set_keep_alive_max_count(1 << 30);
  server.set_tcp_nodelay(true);
  server.Post("/api/detect_render_concurrency",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("2", "application/json"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  round_trips(state, port, {});
  server.stop();
  listener.join();
}

void BM_BridgeDetectRenderConcurrency(benchmark::State& state) {
  quillmere::bench::InProcessShell shell;
  round_trips(state, shell.port, {{"X-Quillmere-Token", shell.token}});
}

BENCHMARK(BM_BareHttpBaseline)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BridgeDetectRenderConcurrency)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's calls per second for the closing ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto found = run.counters.find("items_per_second");
      if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.rates["BM_BareHttpBaseline/min_time:2.000/real_time"];
  const double bridge = reporter.rates["BM_BridgeDetectRenderConcurrency/min_time:2.000/real_time"];
  if (bare > 0 && bridge > 0) {
    std::printf("\nbridge round trips: %.0f calls/s; bare HTTP baseline: %.0f calls/s; ratio %.2f\n", bridge, bare,
                bridge / bare);
  }
  benchmark::Shutdown();
  return 0;
}
