#include "blocklog/BlockLog.h"

#include "system/StringFunctions.h"
#include "system/TextFile.h"
#include "system/Utf.h"

namespace quellox {

std::string BlockTimeText(Locale& locale, const LocalTime& time) {
  std::string text = locale.ShortDate(time);
  if (time.Hour != 0 || time.Minute != 0 || time.Second != 0) text += " " + locale.LongTime(time);
  return text;
}

BlockColumns SplitBlockLine(std::string_view line) {
  const int a = PosFrom("|", line, 1);
  const int b = PosFrom("|", line, a + 1);
  BlockColumns columns;
  if (a > 0) columns.Caption = std::string(line.substr(0, a - 1));
  if (b > a) columns.ProcessName = std::string(line.substr(a, b - a - 1));
  columns.TimeText = std::string(line.substr(b));
  return columns;
}

std::vector<std::string> DecodeBlockLog(Locale& locale, std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    // An editor may have left bytes that are not UTF-8 behind the mark.
    text = DecodeUtf8Lossy(bytes.substr(3));
  } else if (bytes.starts_with("\xFF\xFE")) {
    text = Utf16LeBytesToUtf8(bytes.substr(2));
  } else if (bytes.starts_with("\xFE\xFF")) {
    text = Utf16BeBytesToUtf8(bytes.substr(2));
  } else {
    text = locale.FromAnsi(bytes);
  }
  return SplitLines(text);
}

std::string EncodeBlockLog(Locale& locale, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return locale.ToAnsi(text);
}

BlockLog::BlockLog(FileSystem& files, Locale& locale, EventLoop& loop, MainView& view, std::string fileName)
    : files_(files), locale_(locale), loop_(loop), view_(view), fileName_(std::move(fileName)) {}

bool BlockLog::LoadBlockLog(std::string* error) {
  lines_.clear();
  linesOnDisk_ = 0;
  stamp_.reset();
  fileKnown_ = true;
  if (files_.Exists(fileName_)) {
    const std::optional<std::string> bytes = files_.ReadAll(fileName_);
    if (!bytes) {
      fileKnown_ = false;
      if (error) *error = "无法读取拦截记录文件: " + fileName_;
      return false;
    }
    lines_ = DecodeBlockLog(locale_, *bytes);
    linesOnDisk_ = lines_.size();
    // Appending is only safe to a file that is byte for byte what we would write.
    if (EncodeBlockLog(locale_, lines_) == *bytes) stamp_ = files_.Stamp(fileName_);
  }
  view_.ClearBlockRows();
  rowCount_ = 0;
  for (const std::string& line : lines_) {
    const BlockColumns columns = SplitBlockLine(line);
    view_.AddBlockRow(std::to_string(++rowCount_), columns.Caption, columns.ProcessName, columns.TimeText);
  }
  ShowBlockCount(static_cast<std::uint32_t>(lines_.size()));
  return true;
}

bool BlockLog::RecordBlock(const std::string& caption, const std::string& processFileName) {
  const std::string timeText = BlockTimeText(locale_, loop_.Now());
  lines_.push_back(caption + "|" + processFileName + "|" + timeText);
  if (!WriteFile()) return false;
  view_.AddBlockRow(std::to_string(++rowCount_), caption, processFileName, timeText);
  return true;
}

void BlockLog::ShowBlockCount(std::uint32_t count) {
  std::uint32_t rest = count;
  for (int place = 1; place <= 4; ++place) {
    view_.SetCounterDigit(place, static_cast<int>(rest % 10));
    rest /= 10;
  }
}

bool BlockLog::WriteFile() {
  if (!fileKnown_ && !ReadBackUnloadedFile()) return false;
  const std::optional<FileStamp> now = files_.Stamp(fileName_);
  bool written = false;
  if (stamp_ && now == stamp_) {
    const std::vector<std::string> pending(lines_.begin() + static_cast<std::ptrdiff_t>(linesOnDisk_), lines_.end());
    written = files_.Append(fileName_, EncodeBlockLog(locale_, pending));
  }
  // Changed or removed behind our back, or a failed append: the whole file, in one step.
  if (!written) written = files_.Replace(fileName_, EncodeBlockLog(locale_, lines_));
  if (!written) {
    stamp_.reset();
    return false;
  }
  linesOnDisk_ = lines_.size();
  stamp_ = files_.Stamp(fileName_);
  return true;
}

bool BlockLog::ReadBackUnloadedFile() {
  if (files_.Exists(fileName_)) {
    const std::optional<std::string> bytes = files_.ReadAll(fileName_);
    if (!bytes) return false;
    std::vector<std::string> lines = DecodeBlockLog(locale_, *bytes);
    lines.insert(lines.end(), lines_.begin(), lines_.end());
    lines_ = std::move(lines);
  }
  fileKnown_ = true;
  stamp_.reset();
  return true;
}

}  // namespace quellox
