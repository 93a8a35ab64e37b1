// Start-up of the real Quellox.exe under Wine with a small and a large block log (and a
// full rule database): the time from launch until both lists hold all their rows, read
// from outside as any other program reads them, and the resident memory then.
#include <windows.h>

// psapi.h needs windows.h first.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/ListViewReader.h"
#include "driver/QuelloxSession.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

constexpr int kRuns = 3;
constexpr Millis kCompleteTimeout{120000};

struct Scene {
  const char* Name;
  int Rules;
  int LogLines;
};

struct Measure {
  double Millis = 0;
  double ResidentMiB = 0;
  double PeakMiB = 0;  // the most it held on the way
};

std::string RuleCaption(int i) { return "免费游戏广告标题 " + std::to_string(i); }
std::string LogCaption(int i) { return "免费游戏广告窗口 " + std::to_string(i); }

bool ListComplete(HWND main, int id, int rows, const std::string& lastCaption) {
  HWND list = FindDescendantById(main, id);
  if (!list || ListRowCount(list) != rows) return false;
  if (rows == 0) return true;
  const ListRow last = ReadListRow(list, rows - 1);
  return last.size() > 1 && last[1] == lastCaption;
}

std::optional<Measure> StartOnce(const Scene& scene) {
  QuelloxSession session(std::string("startup-bench-") + scene.Name);
  std::vector<std::string> rules;
  for (int i = 1; i <= scene.Rules; ++i) rules.push_back(RuleCaption(i) + "|QxBenchClass|400*300||0|0|12|12");
  session.WritePublicRules(rules);
  std::vector<std::string> lines;
  for (int i = 1; i <= scene.LogLines; ++i) lines.push_back(LogCaption(i) + "|ad.exe|2016/7/6 9:05:05");
  session.WriteBlockLog(lines);

  const auto started = std::chrono::steady_clock::now();
  Process* quellox = session.Start();
  if (!quellox) return std::nullopt;
  HWND main = session.WaitForMainWindow(quellox->Pid(), kCompleteTimeout);
  if (!main) return std::nullopt;
  const bool complete = PollUntil(kCompleteTimeout, [&] {
    return ListComplete(main, mainid::lvData, scene.Rules, RuleCaption(scene.Rules)) &&
           ListComplete(main, mainid::lvBlockList, scene.LogLines, LogCaption(scene.LogLines));
  });
  const auto finished = std::chrono::steady_clock::now();
  if (!complete) return std::nullopt;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  Measure measure;
  measure.Millis = std::chrono::duration<double, std::milli>(finished - started).count();
  if (::GetProcessMemoryInfo(quellox->Handle(), &memory, sizeof(memory))) {
    measure.ResidentMiB = static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0);
    measure.PeakMiB = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
  }
  return measure;
}

// The median run by time, with its memory.
std::optional<Measure> Median(const Scene& scene) {
  std::vector<Measure> runs;
  for (int run = 0; run < kRuns; ++run) {
    const std::optional<Measure> measure = StartOnce(scene);
    if (!measure) return std::nullopt;
    runs.push_back(*measure);
  }
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.Millis < b.Millis; });
  return runs[runs.size() / 2];
}

}  // namespace
}  // namespace quellox::e2e

int main() {
  using namespace quellox::e2e;
  ClearQuelloxRegistry();
  MarkFirstRunDone();
  const std::vector<Scene> scenes = {
      {"10_log_lines", 10, 10}, {"100k_log_lines", 10, 100000}, {"20k_rules_100k_log_lines", 20000, 100000}};
  std::vector<std::optional<Measure>> results;
  for (const Scene& scene : scenes) {
    const std::optional<Measure> result = Median(scene);
    if (result) {
      std::printf("count startup_ms_%s: %.0f\n", scene.Name, result->Millis);
      std::printf("count resident_mib_%s: %.1f\n", scene.Name, result->ResidentMiB);
      std::printf("count peak_resident_mib_%s: %.1f\n", scene.Name, result->PeakMiB);
    } else {
      std::printf("count startup_ms_%s: did not complete\n", scene.Name);
    }
    std::fflush(stdout);
    results.push_back(result);
  }
  ClearQuelloxRegistry();
  if (!results[0] || !results[1]) return 1;
  // Start-up with 10 lines over start-up with 100,000: 1.0 means the log's size costs nothing.
  std::printf("ratio startup_100k_log_lines_vs_10: %.2fx\n", results[0]->Millis / results[1]->Millis);
  return 0;
}
