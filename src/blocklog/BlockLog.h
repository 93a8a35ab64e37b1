// The block log: the file of closed windows, its rows in the main window and the counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/EventLoop.h"
#include "platform/ports/FileSystem.h"
#include "platform/ports/Locale.h"
#include "platform/ports/MainView.h"

namespace quellox {

// Short date, then a space and the long time unless it is exactly 00:00:00.
std::string BlockTimeText(Locale& locale, const LocalTime& time);

struct BlockColumns {
  std::string Caption;
  std::string ProcessName;
  std::string TimeText;
  friend bool operator==(const BlockColumns&, const BlockColumns&) = default;
};

// Before the first "|", between it and the second, and the rest (further "|" stay there).
BlockColumns SplitBlockLine(std::string_view line);

// The lines of a log file: UTF-8, UTF-16 LE or BE behind their marks, ANSI otherwise.
std::vector<std::string> DecodeBlockLog(Locale& locale, std::string_view bytes);

// The whole file as it is written: ANSI, no mark, CR LF after every line.
std::string EncodeBlockLog(Locale& locale, const std::vector<std::string>& lines);

class BlockLog {
 public:
  BlockLog(FileSystem& files, Locale& locale, EventLoop& loop, MainView& view, std::string fileName = "拦截记录.txt");

  // Fills the lines, the rows and the counter. False, with error set, when the file
  // exists but cannot be read.
  bool LoadBlockLog(std::string* error);
  // False when the file could not be written: the line is kept for the next write and
  // no row is added.
  bool RecordBlock(const std::string& caption, const std::string& processFileName);
  // Shows count modulo 10000 in the four digit pictures.
  void ShowBlockCount(std::uint32_t count);
  const std::vector<std::string>& BlockLogLines() const { return lines_; }

 private:
  bool WriteFile();
  // After a failed load the file may hold records we never saw; they are read back in
  // before anything replaces the file.
  bool ReadBackUnloadedFile();

  FileSystem& files_;
  Locale& locale_;
  EventLoop& loop_;
  MainView& view_;
  std::string fileName_;
  std::vector<std::string> lines_;
  bool fileKnown_ = true;           // lines_ starts with everything the file held
  std::size_t linesOnDisk_ = 0;     // how many of lines_ the file holds, as we wrote it
  std::optional<FileStamp> stamp_;  // the file as we last left it; appending is safe only then
  std::size_t rowCount_ = 0;
};

}  // namespace quellox
