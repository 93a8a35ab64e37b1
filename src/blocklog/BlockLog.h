// The block log: the file of closed windows, its rows in the main window and the counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocklog/BlockRules.h"
#include "ports/EventLoop.h"
#include "ports/FileSystem.h"
#include "ports/Locale.h"
#include "ports/MainView.h"

namespace quellox {

inline constexpr const char* kBlockLogFile = "拦截记录.txt";

// The file beside a log that names the rule of each block: 拦截记录.txt -> 拦截记录规则.txt.
std::string BlockRulesFileFor(const std::string& logFile);

// Short date, then a space and the long time unless it is exactly 00:00:00.
std::string BlockTimeText(Locale& locale, const LocalTime& time);

struct BlockColumns {
  std::string Caption;
  std::string ProcessName;
  std::string TimeText;
  friend bool operator==(const BlockColumns&, const BlockColumns&) = default;
};

// The caption (which may hold "|"), the process file name and the time: the last two "|"
// part them. A line with one "|" has no process name.
BlockColumns SplitBlockLine(std::string_view line);

// The text of a log file: UTF-8, UTF-16 LE or BE behind their marks, ANSI otherwise.
std::string DecodeBlockLogText(Locale& locale, std::string_view bytes);
// The lines of a log file.
std::vector<std::string> DecodeBlockLog(Locale& locale, std::string_view bytes);

// Lines kept in a few large blocks, so that a line costs its bytes and one offset. The
// loaded file stays the block it was read into and new lines go to blocks of their own:
// adding a line never moves the ones before it, so a record costs the same with a year of
// log as with a day of it.
class LineBuffer {
 public:
  std::size_t Count() const { return ends_.size(); }
  std::string_view Line(std::size_t index) const;
  void Append(std::string_view line);
  // Takes text apart at CR LF, CR or LF (a break at the end makes no further line; the
  // text ends at a NUL), reusing its storage.
  void AssignText(std::string text);
  // Appends the lines [first, Count()) of other.
  void AppendFrom(const LineBuffer& other, std::size_t first);
  // The lines [first, Count()), each followed by CR LF.
  std::string JoinedFrom(std::size_t first) const;
  std::vector<std::string> ToVector() const;

 private:
  struct End {
    std::size_t Block;
    std::size_t Offset;  // in the block, just past the line
  };

  // A block is filled up to the room it was made with and never grown beyond it.
  std::vector<std::string> blocks_;
  // A deque, for the same reason: growing it moves no earlier entry.
  std::deque<End> ends_;
};

// The whole file as it is written: ANSI, no mark, CR LF after every line.
std::string EncodeBlockLog(Locale& locale, const std::vector<std::string>& lines);

// Where the rules are listed now, for the block list's 拦截规则 column: a database update
// or a deletion moves or removes the rule a record names.
class ListedRules {
 public:
  virtual ~ListedRules() = default;
  // The number the rule list shows for the rule with this key; 0 when it is not listed.
  virtual int NumberOf(const std::string& key) const = 0;
};

// lvBlockList's rows come from here: each row reads its columns out of its line.
class BlockLog : public RowSource {
 public:
  BlockLog(FileSystem& files, Locale& locale, EventLoop& loop, MainView& view, std::string fileName = kBlockLogFile);
  ~BlockLog() override;
  BlockLog(const BlockLog&) = delete;
  BlockLog& operator=(const BlockLog&) = delete;

  // Fills the lines, the rows and the counter. False, with error set, when the file
  // exists but cannot be read.
  bool LoadBlockLog(std::string* error);
  // False when the file could not be written: the line is kept for the next write and
  // no row is added.
  // rule: the rule that made the block, kept beside the log.
  bool RecordBlock(const std::string& caption, const std::string& processFileName, const BlockRule* rule = nullptr);
  // Another copy of the program owns the file: records stay in memory and fail to be written.
  void SetReadOnly() { readOnly_ = true; }
  // Shows count modulo 10000 in the four digit pictures.
  void ShowBlockCount(std::uint32_t count);
  std::size_t LineCount() const { return lines_.Count(); }
  // The file holds every line: it was read whole and no record is waiting for a write.
  bool AllOnDisk() const { return fileKnown_ && linesOnDisk_ == lines_.Count(); }
  // The rows the list shows (a line whose write failed has none).
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // A copy, for inspection.
  std::vector<std::string> BlockLogLines() const { return lines_.ToVector(); }

  // The row's number, then caption, process name, time and the rule that made the block.
  void CellText(int row, int column, std::string& out) const override;
  // The rule that made the block of row; nullptr for a block recorded without one.
  const BlockRule* RuleOfRow(int row) const;
  // The key of that rule as it is kept now (after the user's edits of it); empty without one.
  std::string RuleKeyOfRow(int row) const;
  // The user edited the rule with key from into the one with key to: its blocks and count go with it.
  void RuleRenamed(const std::string& from, const std::string& to) { rules_.Rename(from, to); }
  // Without listed rules, the rule column shows the number a rule had when it blocked.
  void SetListedRules(const ListedRules* listed) { listed_ = listed; }
  // The process column of row.
  std::string ProcessOfRow(int row) const;
  // How many blocks the rule with this key made, in this run and the ones before.
  std::uint32_t BlocksBy(const std::string& ruleKey) const { return rules_.Blocks(ruleKey); }

 private:
  // A row shows its line split at two positions, counted from 1 as SplitBlockLine
  // counts them.
  struct Row {
    std::uint32_t Line;
    std::uint32_t FirstBar;
    std::uint32_t SecondBar;
  };

  // How the file is written. ANSI as it always was, while the code page holds every line
  // (a Chinese system's 936 holds the Chinese captions); UTF-8 behind its mark once a
  // caption would turn into "?" (a Western system's 1252, an emoji), which the reader reads.
  enum class Encoding { Ansi, Utf8 };

  std::string Encode(std::string_view text, bool wholeFile) const;
  // Whether writing the whole log now would give exactly these bytes.
  bool WouldWriteExactly(std::string_view bytes) const;
  bool WriteFile();
  // Copies the file as it is to the first free name beside it, before a rewrite that
  // could lose what it holds; false when the copy could not be made.
  bool BackUpFile();
  // After a failed load the file may hold records we never saw; they are read back in
  // before anything replaces the file.
  bool ReadBackUnloadedFile();

  FileSystem& files_;
  Locale& locale_;
  EventLoop& loop_;
  MainView& view_;
  std::string fileName_;
  LineBuffer lines_;
  std::deque<Row> rows_;  // a line whose write failed has no row
  BlockRules rules_;
  // Blocks whose line the file has not taken yet, by line index, with the rule that made each.
  std::vector<std::pair<std::size_t, BlockRule>> unrecordedRules_;
  const ListedRules* listed_ = nullptr;
  bool fileKnown_ = true;           // lines_ starts with everything the file held
  std::size_t linesOnDisk_ = 0;     // how many of lines_ the file holds, as we wrote it
  std::optional<FileStamp> stamp_;  // the file as we last left it; appending is safe only then
  Encoding encoding_ = Encoding::Ansi;
  // The file did not decode cleanly (bytes the code page or UTF-8 does not hold, as after a
  // change of code page), or it is ANSI and is to be written as UTF-8: a rewrite keeps a
  // copy of it first.
  bool backupDue_ = false;
  bool readOnly_ = false;
};

}  // namespace quellox
