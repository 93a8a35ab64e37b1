// The snapshot on a steady desktop of 500 windows in 60 processes: with the process name
// cache against reading every window's process on every tick.
#include <cstdio>

#include "RatioReporter.h"
#include "engine/Snapshot.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"

namespace quellox::bench {
namespace {

constexpr WindowHandle kMainWindow = 0;  // not on this desktop

// The classes that the rules match by class and size: 13 of the 500 windows.
const ClassNameSet kSizeClasses{"Class3", "NoSuchClass"};

const ClassNameSet* SizeClassesFor(SnapshotCache cache) { return cache == SnapshotCache::On ? &kSizeClasses : nullptr; }

class SteadyDesktop {
 public:
  SteadyDesktop() {
    for (ProcessId pid = 100; pid < 160; ++pid) {
      desktop.AddProcess(pid,
                         {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Apps\\app" + std::to_string(pid) + ".exe"});
    }
    desktop.SetDrive('C', "\\Device\\HarddiskVolume2");
    for (int i = 0; i < 500; ++i) {
      desktop.AddWindow({.Caption = "Window " + std::to_string(i) + " 广告资讯",
                         .ClassName = "Class" + std::to_string(i % 40),
                         .Process = static_cast<ProcessId>(100 + i % 60)});
    }
  }
  SimEventLoop loop;
  SimDesktop desktop{loop};
  WindowFacts facts{desktop};
};

void Snapshot(benchmark::State& state, SnapshotCache cache) {
  SteadyDesktop scene;
  WindowSnapshot snapshot(scene.desktop, scene.facts, cache);
  snapshot.SnapshotWindows(kMainWindow, SizeClassesFor(cache));  // the first tick reads every process
  const std::int64_t opensBefore = scene.desktop.ProcessOpens();
  for (auto _ : state) {
    snapshot.SnapshotWindows(kMainWindow, SizeClassesFor(cache));
    benchmark::DoNotOptimize(snapshot.CapList().data());
  }
  state.counters["process_opens_per_cycle"] =
      static_cast<double>(scene.desktop.ProcessOpens() - opensBefore) / static_cast<double>(state.iterations());
}

void BM_SnapshotUncached(benchmark::State& state) { Snapshot(state, SnapshotCache::Off); }
void BM_SnapshotCached(benchmark::State& state) { Snapshot(state, SnapshotCache::On); }

BENCHMARK(BM_SnapshotUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotCached)->Unit(benchmark::kMicrosecond);

// Process opens per cycle on a steady desktop, then with one new window per cycle.
void PrintOpensPerCycle() {
  SteadyDesktop scene;
  WindowSnapshot snapshot(scene.desktop, scene.facts);
  snapshot.SnapshotWindows(kMainWindow);
  std::int64_t before = scene.desktop.ProcessOpens();
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) snapshot.SnapshotWindows(kMainWindow);
  std::printf("count process_opens_per_steady_cycle: %.2f\n",
              static_cast<double>(scene.desktop.ProcessOpens() - before) / kCycles);
  before = scene.desktop.ProcessOpens();
  for (int i = 0; i < kCycles; ++i) {
    scene.desktop.AddWindow({.Caption = "new " + std::to_string(i), .Process = 100});
    snapshot.SnapshotWindows(kMainWindow);
  }
  std::printf("count process_opens_per_cycle_with_one_new_window: %.2f\n",
              static_cast<double>(scene.desktop.ProcessOpens() - before) / kCycles);
}

// Desktop port calls (system calls on Windows) per cycle on the steady desktop: the plain
// snapshot reads every fact of every window; ours the walk and the captions, and the
// sizes of the windows whose class a rule names.
double PortCallsPerCycle(SnapshotCache cache) {
  SteadyDesktop scene;
  WindowSnapshot snapshot(scene.desktop, scene.facts, cache);
  snapshot.SnapshotWindows(kMainWindow, SizeClassesFor(cache));
  const std::int64_t before = scene.desktop.PortCalls();
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) snapshot.SnapshotWindows(kMainWindow, SizeClassesFor(cache));
  return static_cast<double>(scene.desktop.PortCalls() - before) / kCycles;
}

void PrintPortCalls() {
  const double plain = PortCallsPerCycle(SnapshotCache::Off);
  const double ours = PortCallsPerCycle(SnapshotCache::On);
  std::printf("count snapshot_port_calls_per_steady_cycle_plain: %.1f\n", plain);
  std::printf("count snapshot_port_calls_per_steady_cycle: %.1f\n", ours);
  std::printf("ratio snapshot_port_calls_500_windows_steady: %.1fx\n", ours > 0 ? plain / ours : 0.0);
}

}  // namespace
}  // namespace quellox::bench

int main(int argc, char** argv) {
  const int status = quellox::bench::RunWithRatios(
      argc, argv, {{"snapshot_500_windows_steady", "BM_SnapshotUncached", "BM_SnapshotCached"}});
  quellox::bench::PrintOpensPerCycle();
  quellox::bench::PrintPortCalls();
  return status;
}
