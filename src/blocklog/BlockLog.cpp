#include "blocklog/BlockLog.h"

#include <algorithm>

#include "system/StringFunctions.h"
#include "system/TextFile.h"
#include "system/Utf.h"

namespace quellox {

namespace {

// The rule column of a record whose rule is listed no more.
constexpr const char* kPublicRuleGone = "公共(已不在列表)";
constexpr const char* kOwnRuleGone = "自定义(已不在列表)";

// Room for about a thousand records: a new block now and then, never a copy of the log.
constexpr std::size_t kBlockBytes = 64 * 1024;

struct Bars {
  int First;   // position of the first "|", 0 when none
  int Second;  // position of the next "|" after it, First when none
};

// From the right: the program's file name and the time cannot hold a "|", a caption can.
Bars FindBars(std::string_view line) {
  const std::size_t last = line.rfind('|');
  if (last == std::string_view::npos) return {0, 0};
  const std::size_t before = last == 0 ? std::string_view::npos : line.rfind('|', last - 1);
  const int second = static_cast<int>(last) + 1;
  return {before == std::string_view::npos ? second : static_cast<int>(before) + 1, second};
}

BlockColumns ColumnsAt(std::string_view line, int first, int second) {
  BlockColumns columns;
  if (first > 0) columns.Caption = std::string(line.substr(0, static_cast<std::size_t>(first - 1)));
  if (second > first) {
    columns.ProcessName =
        std::string(line.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(second - first - 1)));
  }
  columns.TimeText = std::string(line.substr(static_cast<std::size_t>(second)));
  return columns;
}

// Checks of a whole log against its file go a slice of lines at a time: a large log is
// never held a second time in full, as text or as code page bytes.
constexpr std::size_t kSliceBytes = 64 * 1024;

// Whether text, encoded to the code page a slice at a time, gives exactly bytes. Slices end
// at a line break, which no code page uses inside a character.
bool AnsiGivesBack(Locale& locale, std::string_view text, std::string_view bytes) {
  std::size_t at = 0;
  while (!text.empty()) {
    std::size_t cut = text.size() <= kSliceBytes ? std::string_view::npos : text.find('\n', kSliceBytes);
    cut = cut == std::string_view::npos ? text.size() : cut + 1;
    const std::string encoded = locale.ToAnsi(text.substr(0, cut));
    if (bytes.substr(at, encoded.size()) != encoded) return false;
    at += encoded.size();
    text.remove_prefix(cut);
  }
  return at == bytes.size();
}

}  // namespace

std::string BlockTimeText(Locale& locale, const LocalTime& time) {
  std::string text = locale.ShortDate(time);
  if (time.Hour != 0 || time.Minute != 0 || time.Second != 0) text += " " + locale.LongTime(time);
  return text;
}

BlockColumns SplitBlockLine(std::string_view line) {
  const Bars bars = FindBars(line);
  return ColumnsAt(line, bars.First, bars.Second);
}

std::string DecodeBlockLogText(Locale& locale, std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    // An editor may have left bytes that are not UTF-8 behind the mark.
    return DecodeUtf8Lossy(bytes.substr(3));
  }
  if (bytes.starts_with("\xFF\xFE")) return Utf16LeBytesToUtf8(bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return Utf16BeBytesToUtf8(bytes.substr(2));
  // A slice at a time, so that the system's UTF-16 form of a large log is never whole.
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  while (!bytes.empty()) {
    std::size_t cut = bytes.size() <= kSliceBytes ? std::string_view::npos : bytes.find('\n', kSliceBytes);
    cut = cut == std::string_view::npos ? bytes.size() : cut + 1;
    text += locale.FromAnsi(bytes.substr(0, cut));
    bytes.remove_prefix(cut);
  }
  return text;
}

std::vector<std::string> DecodeBlockLog(Locale& locale, std::string_view bytes) {
  LineBuffer lines;
  lines.AssignText(DecodeBlockLogText(locale, bytes));
  return lines.ToVector();
}

std::string EncodeBlockLog(Locale& locale, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return locale.ToAnsi(text);
}

std::string_view LineBuffer::Line(std::size_t index) const {
  const End& end = ends_[index];
  const std::size_t begin = index == 0 || ends_[index - 1].Block != end.Block ? 0 : ends_[index - 1].Offset;
  return std::string_view(blocks_[end.Block]).substr(begin, end.Offset - begin);
}

void LineBuffer::Append(std::string_view line) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, line.size()));
  }
  std::string& block = blocks_.back();
  block += line;
  ends_.push_back({blocks_.size() - 1, block.size()});
}

void LineBuffer::AssignText(std::string text) {
  blocks_.clear();
  ends_.clear();
  std::string& block = blocks_.emplace_back(std::move(text));
  if (const std::size_t nul = block.find('\0'); nul != std::string::npos) block.resize(nul);
  // The lines move down over the breaks in place: no second copy of a large log.
  std::size_t read = 0;
  std::size_t write = 0;
  const std::size_t size = block.size();
  while (read < size) {
    std::size_t end = block.find_first_of("\r\n", read);
    if (end == std::string::npos) end = size;
    if (write != read) std::char_traits<char>::move(block.data() + write, block.data() + read, end - read);
    write += end - read;
    ends_.push_back({0, write});
    if (end < size && block[end] == '\r' && end + 1 < size && block[end + 1] == '\n') ++end;
    read = end + 1;
  }
  block.resize(write);
}

void LineBuffer::AppendFrom(const LineBuffer& other, std::size_t first) {
  for (std::size_t i = first; i < other.Count(); ++i) Append(other.Line(i));
}

std::string LineBuffer::JoinedFrom(std::size_t first) const {
  std::string text;
  if (first >= Count()) return text;
  std::size_t bytes = 0;
  for (std::size_t i = first; i < Count(); ++i) bytes += Line(i).size() + 2;
  text.reserve(bytes);
  for (std::size_t i = first; i < Count(); ++i) {
    text += Line(i);
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> LineBuffer::ToVector() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) lines.emplace_back(Line(i));
  return lines;
}

std::string BlockRulesFileFor(const std::string& logFile) {
  const std::string_view txt = ".txt";
  if (logFile.size() > txt.size() && logFile.ends_with(txt)) {
    return logFile.substr(0, logFile.size() - txt.size()) + "规则.txt";
  }
  return logFile + ".规则";
}

BlockLog::BlockLog(FileSystem& files, Locale& locale, EventLoop& loop, MainView& view, std::string fileName)
    : files_(files),
      locale_(locale),
      loop_(loop),
      view_(view),
      fileName_(std::move(fileName)),
      rules_(files, BlockRulesFileFor(fileName_)) {
  view_.SetRowSource(MainList::lvBlockList, this);
}

BlockLog::~BlockLog() { view_.SetRowSource(MainList::lvBlockList, nullptr); }

bool BlockLog::LoadBlockLog(std::string* error) {
  lines_ = LineBuffer();
  unrecordedRules_.clear();
  linesOnDisk_ = 0;
  stamp_.reset();
  fileKnown_ = true;
  if (files_.Exists(fileName_)) {
    std::optional<std::string> bytes = files_.ReadAll(fileName_);
    if (!bytes) {
      fileKnown_ = false;
      if (error) *error = "无法读取拦截记录文件: " + fileName_;
      return false;
    }
    const bool marked =
        bytes->starts_with("\xEF\xBB\xBF") || bytes->starts_with("\xFF\xFE") || bytes->starts_with("\xFE\xFF");
    encoding_ = marked ? Encoding::Utf8 : Encoding::Ansi;
    std::string text = DecodeBlockLogText(locale_, *bytes);
    if (bytes->starts_with("\xEF\xBB\xBF")) {
      backupDue_ = std::string_view(text) != std::string_view(*bytes).substr(3);
    } else if (!marked) {
      backupDue_ = !AnsiGivesBack(locale_, text, *bytes);
    }
    lines_.AssignText(std::move(text));
    linesOnDisk_ = lines_.Count();
    // Appending is only safe to a file that is byte for byte what we would write.
    if (WouldWriteExactly(*bytes)) stamp_ = files_.Stamp(fileName_);
  }
  rules_.Load(lines_.Count(), [this](std::size_t index) { return lines_.Line(index); });
  rows_.clear();
  view_.SetRowCount(MainList::lvBlockList, 0);
  for (std::size_t i = 0; i < lines_.Count(); ++i) {
    const Bars bars = FindBars(lines_.Line(i));
    rows_.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(bars.First),
                     static_cast<std::uint32_t>(bars.Second)});
  }
  view_.SetRowCount(MainList::lvBlockList, static_cast<int>(rows_.size()));
  ShowBlockCount(static_cast<std::uint32_t>(lines_.Count()));
  return true;
}

bool BlockLog::RecordBlock(const std::string& caption, const std::string& processFileName, const BlockRule* rule) {
  const std::string timeText = BlockTimeText(locale_, loop_.Now());
  // A caption's line breaks would split the record in two, and put every later entry of
  // the side file against the wrong line.
  std::string shown = caption;
  std::replace_if(
      shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  std::string line = shown + "|" + processFileName + "|" + timeText;
  if (encoding_ == Encoding::Ansi && locale_.FromAnsi(locale_.ToAnsi(line)) != line) {
    // The whole file changes form: the ANSI lines before are rewritten once, with a copy.
    encoding_ = Encoding::Utf8;
    stamp_.reset();
    backupDue_ = true;
  }
  lines_.Append(line);
  if (rule) unrecordedRules_.push_back({lines_.Count() - 1, *rule});
  if (!WriteFile()) return false;
  const auto first = static_cast<std::uint32_t>(shown.size() + 1);
  rows_.push_back({static_cast<std::uint32_t>(lines_.Count() - 1), first,
                   first + static_cast<std::uint32_t>(processFileName.size() + 1)});
  // A block whose line an earlier write could not take reached the file with this one.
  for (const auto& [index, by] : unrecordedRules_) rules_.Record(index, lines_.Line(index), by);
  unrecordedRules_.clear();
  view_.SetRowCount(MainList::lvBlockList, static_cast<int>(rows_.size()));
  // A counter labelled as the blocks so far keeps up with its own list.
  ShowBlockCount(static_cast<std::uint32_t>(lines_.Count()));
  return true;
}

void BlockLog::CellText(int row, int column, std::string& out) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  if (column == 0) {
    out += std::to_string(row + 1);
    return;
  }
  const Row& at = rows_[static_cast<std::size_t>(row)];
  const std::string_view line = lines_.Line(at.Line);
  const auto first = static_cast<std::size_t>(at.FirstBar);
  const auto second = static_cast<std::size_t>(at.SecondBar);
  switch (column) {
    case 1:
      if (first > 0) out += line.substr(0, first - 1);
      break;
    case 2:
      if (second > first) out += line.substr(first, second - first - 1);
      break;
    case 3:
      out += line.substr(second);
      break;
    case 4:
      if (const BlockRule* rule = rules_.RuleOf(at.Line)) {
        if (!listed_) {
          out += BlockRuleText(*rule);
        } else if (const int number = listed_->NumberOf(rules_.CurrentKey(rule->Key)); number > 0) {
          out += BlockRuleText({rule->IsPublic, number, {}});
        } else {
          // Its number may belong to another rule now.
          out += rule->IsPublic ? kPublicRuleGone : kOwnRuleGone;
        }
      }
      break;
    default:
      break;
  }
}

const BlockRule* BlockLog::RuleOfRow(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return rules_.RuleOf(rows_[static_cast<std::size_t>(row)].Line);
}

std::string BlockLog::RuleKeyOfRow(int row) const {
  const BlockRule* rule = RuleOfRow(row);
  return rule ? rules_.CurrentKey(rule->Key) : std::string();
}

std::string BlockLog::ProcessOfRow(int row) const {
  std::string text;
  CellText(row, 2, text);
  return text;
}

void BlockLog::ShowBlockCount(std::uint32_t count) {
  std::uint32_t rest = count;
  for (int place = 1; place <= 4; ++place) {
    view_.SetCounterDigit(place, static_cast<int>(rest % 10));
    rest /= 10;
  }
}

bool BlockLog::WriteFile() {
  if (readOnly_ || (!fileKnown_ && !ReadBackUnloadedFile())) return false;
  const std::optional<FileStamp> now = files_.Stamp(fileName_);
  bool written = false;
  if (stamp_ && now == stamp_) written = files_.Append(fileName_, Encode(lines_.JoinedFrom(linesOnDisk_), false));
  // Changed or removed behind our back, or a failed append: the whole file, in one step,
  // but never over history it might lose without a copy.
  if (!written && (!backupDue_ || !files_.Exists(fileName_) || BackUpFile())) {
    written = files_.Replace(fileName_, Encode(lines_.JoinedFrom(0), true));
    if (written) backupDue_ = false;
  }
  if (!written) {
    stamp_.reset();
    return false;
  }
  linesOnDisk_ = lines_.Count();
  stamp_ = files_.Stamp(fileName_);
  return true;
}

std::string BlockLog::Encode(std::string_view text, bool wholeFile) const {
  if (encoding_ == Encoding::Ansi) return locale_.ToAnsi(text);
  return (wholeFile ? std::string("\xEF\xBB\xBF") : std::string()) + std::string(text);
}

bool BlockLog::WouldWriteExactly(std::string_view bytes) const {
  std::size_t at = 0;
  if (encoding_ == Encoding::Utf8) {
    if (!bytes.starts_with("\xEF\xBB\xBF")) return false;
    at = 3;
  }
  std::string slice;
  for (std::size_t i = 0; i < lines_.Count(); ++i) {
    slice += lines_.Line(i);
    slice += "\r\n";
    if (slice.size() < kSliceBytes && i + 1 < lines_.Count()) continue;
    const std::string encoded = Encode(slice, false);
    if (bytes.substr(at, encoded.size()) != encoded) return false;
    at += encoded.size();
    slice.clear();
  }
  return at == bytes.size();
}

bool BlockLog::BackUpFile() {
  const std::optional<std::string> bytes = files_.ReadAll(fileName_);
  if (!bytes) return false;
  for (int n = 0; n < 100; ++n) {
    const std::string name = fileName_ + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bak";
    if (files_.Exists(name)) continue;
    return files_.Replace(name, *bytes);
  }
  return false;
}

bool BlockLog::ReadBackUnloadedFile() {
  if (files_.Exists(fileName_)) {
    const std::optional<std::string> bytes = files_.ReadAll(fileName_);
    if (!bytes) return false;
    LineBuffer lines;
    lines.AssignText(DecodeBlockLogText(locale_, *bytes));
    const std::size_t earlier = lines.Count();
    lines.AppendFrom(lines_, 0);
    lines_ = std::move(lines);
    // The list shows the records it could not read at start, before this run's.
    std::deque<Row> rows;
    for (std::size_t i = 0; i < earlier; ++i) {
      const Bars bars = FindBars(lines_.Line(i));
      rows.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(bars.First),
                      static_cast<std::uint32_t>(bars.Second)});
    }
    for (Row& row : rows_) {
      row.Line += static_cast<std::uint32_t>(earlier);
      rows.push_back(row);
    }
    for (auto& entry : unrecordedRules_) entry.first += earlier;
    rows_ = std::move(rows);
    rules_.Load(lines_.Count(), [this](std::size_t index) { return lines_.Line(index); });
    view_.SetRowCount(MainList::lvBlockList, static_cast<int>(rows_.size()));
  }
  fileKnown_ = true;
  stamp_.reset();
  return true;
}

}  // namespace quellox
