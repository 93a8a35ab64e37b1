// One RecordBlock against a log of 10 and of 100,000 lines on the real file system, and
// the plain whole-file rewrite of the 100,000-line log as the reference.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "RatioReporter.h"
#include "blocklog/BlockLog.h"
#include "platform/native/PosixFileSystem.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimLocale.h"
#include "platform/sim/SimMainView.h"

namespace quellox::bench {
namespace {

// The main window as the program has it: the block list is an owner-data list view, which
// keeps no rows of its own and asks for the texts of the rows it draws. A list scrolled to
// its end draws the rows a record adds; SimMainView, which keeps every row's texts for the
// tests to read, would charge each record for a copy of all of them now and then.
class OwnerDataView : public SimMainView {
 public:
  using SimMainView::SimMainView;
  void SetRowSource(MainList list, const RowSource* source) override {
    if (list == MainList::lvBlockList) blockSource_ = source;
    SimMainView::SetRowSource(list, source);
  }
  void SetRowCount(MainList list, int count) override {
    if (list != MainList::lvBlockList) return SimMainView::SetRowCount(list, count);
    constexpr int kRowsInView = 20;
    for (int row = std::max(blockCount_, count - kRowsInView); row < count && blockSource_; ++row) {
      for (int column = 0; column < 4; ++column) {
        drawn_.clear();
        blockSource_->CellText(row, column, drawn_);
      }
    }
    blockCount_ = count;
  }

 private:
  const RowSource* blockSource_ = nullptr;
  int blockCount_ = 0;
  std::string drawn_;
};

class LogScene {
 public:
  explicit LogScene(int lines) {
    char pattern[] = "/tmp/quellox-bench.XXXXXX";
    directory_ = ::mkdtemp(pattern);
    path_ = directory_ + "/拦截记录.txt";
    std::vector<std::string> earlier;
    earlier.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i)
      earlier.push_back("免费游戏广告窗口 " + std::to_string(i) + "|ad.exe|2016/7/6 9:05:05");
    files.Replace(path_, EncodeBlockLog(locale, earlier));
    log.emplace(files, locale, loop, view, path_);
    log->LoadBlockLog(nullptr);
  }
  ~LogScene() { std::filesystem::remove_all(directory_); }
  LogScene(const LogScene&) = delete;
  LogScene& operator=(const LogScene&) = delete;

  SimEventLoop loop;
  SimDesktop desktop{loop};
  OwnerDataView view{desktop, loop, 7};
  SimLocale locale;
  PosixFileSystem files;
  std::optional<BlockLog> log;
  const std::string& Path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

void RecordBlock(benchmark::State& state) {
  LogScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!scene.log->RecordBlock("又一个广告", "ad.exe")) state.SkipWithError("the record was not written");
  }
}

// What a record costs when every record rewrites the whole file.
void ReferenceRewrite(benchmark::State& state) {
  LogScene scene(static_cast<int>(state.range(0)));
  std::vector<std::string> lines = scene.log->BlockLogLines();
  for (auto _ : state) {
    lines.push_back("又一个广告|ad.exe|2016/7/6 9:05:05");
    if (!scene.files.Replace(scene.Path(), EncodeBlockLog(scene.locale, lines)))
      state.SkipWithError("the file was not written");
  }
}

void BM_RecordBlock(benchmark::State& state) { RecordBlock(state); }
void BM_ReferenceRewrite(benchmark::State& state) { ReferenceRewrite(state); }

BENCHMARK(BM_RecordBlock)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_ReferenceRewrite)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace
}  // namespace quellox::bench

int main(int argc, char** argv) {
  // "cost of 100,000 lines / cost of 10": the target is at most 2x.
  return quellox::bench::RunWithRatios(
      argc, argv,
      {{"record_block_100000_vs_10_lines_cost", "BM_RecordBlock/100000/iterations:300",
        "BM_RecordBlock/10/iterations:300"},
       {"record_block_rewrite_vs_ours_at_100000_lines", "BM_ReferenceRewrite/100000/iterations:30",
        "BM_RecordBlock/100000/iterations:300"}});
}
