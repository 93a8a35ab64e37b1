/*
 * Plays the main window on a simulated desktop and event loop. Row texts are pulled: when the core
 * reports a new count or a changed row, FetchRow asks that list's row source for them and keeps a
 * copy, which stays as it is until the next report. Input goes the other way through events_,
 * either at once or as a task posted to the loop that checks the window's state again when it
 * runs. Timers also run on the loop, so they advance in simulated time. CloseWindow stops the
 * check timers, destroys the desktop window and ends the loop.
 */
#include "platform/sim/SimMainView.h"

#include <algorithm>
#include <stdexcept>

namespace quellox {

namespace {
constexpr int kTrayRetryMs = 2000;
}  // namespace

SimMainView::SimMainView(SimDesktop& desktop, SimEventLoop& loop, ProcessId ownPid) : desktop_(desktop), loop_(loop) {
  SimWindowOptions options;
  options.Caption = "Quellox v3.0";
  options.ClassName = kMainWindowClass;
  options.Bounds = Rect{314, 182, 966, 617};
  // Agrees with Shown starting as false, so the first ShowMain counts as a change and is reported.
  options.Visible = false;
  options.Process = ownPid;
  options.OnClose = CloseReaction::Ignore;  // closing hides it to the tray
  handle_ = desktop_.AddWindow(options);
}

// A place not yet set holds -1 and shows as '?': with places 4 to 1 holding 0, 1, 2 and -1 the
// text is "012?".
std::string SimMainView::CounterText() const {
  std::string text;
  for (int place = 4; place >= 1; --place) text += Digits[place] < 0 ? '?' : static_cast<char>('0' + Digits[place]);
  return text;
}

// Keeps the pointer without owning it, so the source must outlive its use here. Nothing is fetched
// yet: rows already held keep their old texts.
void SimMainView::SetRowSource(MainList list, const RowSource* source) {
  switch (list) {
    case MainList::lvData:
      ruleSource_ = source;
      break;
    case MainList::lvBlockList:
      blockSource_ = source;
      break;
    case MainList::lvPrograms:
      programSource_ = source;
      break;
  }
}

// Asks the source afresh on every call and bypasses the fetched copies. Without a source the cell
// is empty.
std::string SimMainView::Cell(MainList list, int row, int column) const {
  std::string text;
  const RowSource* source = list == MainList::lvData        ? ruleSource_
                            : list == MainList::lvBlockList ? blockSource_
                                                            : programSource_;
  if (source) source->CellText(row, column, text);
  return text;
}

std::string SimMainView::DrawnCell(MainList list, int row, int column) const {
  if (list != MainList::lvData || row < 0 || row >= static_cast<int>(drawn_.size())) return {};
  const std::vector<std::string>& cells = drawn_[static_cast<std::size_t>(row)];
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                                : std::string();
}

// Does not check the row against the list's row vector: callers resize or test the range first.
void SimMainView::FetchRow(MainList list, int row) {
  const auto at = static_cast<std::size_t>(row);
  if (list == MainList::lvData) {
    // RuleRows keeps only columns 0 to 4, so 5 and 6 can be read back only through drawn_.
    constexpr int kColumns = 7;
    if (drawn_.size() <= at) drawn_.resize(at + 1);
    drawn_[at].clear();
    for (int column = 0; column < kColumns; ++column) drawn_[at].push_back(Cell(list, row, column));
  }
  if (list == MainList::lvPrograms) {
    ProgramRows[at] = {Cell(list, row, 0), Cell(list, row, 1), Cell(list, row, 2)};
  } else if (list == MainList::lvData) {
    RuleRows[at] = {Cell(list, row, 0), Cell(list, row, 1), Cell(list, row, 2), Cell(list, row, 3), Cell(list, row, 4)};
  } else {
    BlockRows[at] = {Cell(list, row, 0), Cell(list, row, 1), Cell(list, row, 2), Cell(list, row, 3)};
  }
}

// Fetches only the rows that growth adds. Going from 3 to 5 fetches rows 3 and 4 and leaves 0 to 2
// as last drawn; shrinking fetches nothing. A negative count empties the list.
void SimMainView::SetRowCount(MainList list, int count) {
  if (list == MainList::lvData) drawn_.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (list == MainList::lvPrograms) {
    const int old = static_cast<int>(ProgramRows.size());
    ProgramRows.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (ProgramSelected >= count) ProgramSelected = -1;
    for (int row = old; row < count; ++row) FetchRow(list, row);
    return;
  }
  // Taken before the resize, or the loop below would find no new rows.
  const int old = list == MainList::lvData ? static_cast<int>(RuleRows.size()) : static_cast<int>(BlockRows.size());
  const auto size = static_cast<std::size_t>(std::max(count, 0));
  if (list == MainList::lvData) {
    RuleRows.resize(size);
    if (Selected >= count) Selected = -1;
  } else {
    BlockRows.resize(size);
    // Only selected rows past the new end are dropped: with count 2, a selection of 1 and 2
    // becomes 1.
    std::erase_if(BlockSelected, [count](int row) { return row >= count; });
  }
  for (int row = old; row < count; ++row) FetchRow(list, row);
}

// The only way an existing row gets new texts. A row outside the list is ignored.
void SimMainView::RowChanged(MainList list, int row) {
  if (list == MainList::lvPrograms) {
    if (row >= 0 && row < static_cast<int>(ProgramRows.size())) FetchRow(list, row);
    return;
  }
  const int count = list == MainList::lvData ? static_cast<int>(RuleRows.size()) : static_cast<int>(BlockRows.size());
  if (row >= 0 && row < count) FetchRow(list, row);
}

// Later rows move up with the texts they had, without a new fetch, so a number column stays
// unchanged until the core reports those rows. drawn_ loses the same index as RuleRows to keep the
// two in step.
void SimMainView::RowDeleted(MainList list, int row) {
  if (list == MainList::lvData && row >= 0 && row < static_cast<int>(drawn_.size())) drawn_.erase(drawn_.begin() + row);
  if (list == MainList::lvPrograms) {
    if (row < 0 || row >= static_cast<int>(ProgramRows.size())) return;
    ProgramRows.erase(ProgramRows.begin() + row);
    if (ProgramSelected == row) ProgramSelected = -1;
    // With row 2 deleted, selection 4 becomes 3. The -1 set just above is never greater than a
    // valid row, so it stays.
    if (ProgramSelected > row) --ProgramSelected;
    return;
  }
  if (list == MainList::lvData) {
    if (row < 0 || row >= static_cast<int>(RuleRows.size())) return;
    RuleRows.erase(RuleRows.begin() + row);
    // As the list control does: the deleted row's selection goes, a later one moves up.
    if (Selected == row) {
      Selected = -1;
    } else if (Selected > row) {
      --Selected;
    }
  } else {
    if (row < 0 || row >= static_cast<int>(BlockRows.size())) return;
    BlockRows.erase(BlockRows.begin() + row);
    // Must come before the shift. Deleting row 2 from a selection of 2 and 3 leaves 3, which
    // becomes 2; shifting first would give 2 twice and the erase would remove both.
    std::erase(BlockSelected, row);
    for (int& selected : BlockSelected) {
      if (selected > row) --selected;
    }
  }
}

std::string SimMainView::ControlText(MainControl control) {
  if (ControlTextError) throw std::runtime_error(*ControlTextError);
  // A control that was never given a text reads as empty, and the lookup adds an entry for it to
  // Texts.
  return Texts[control];
}

std::vector<int> SimMainView::SelectedRows(MainList list) {
  if (list == MainList::lvPrograms)
    return ProgramSelected >= 0 ? std::vector<int>{ProgramSelected} : std::vector<int>{};
  if (list == MainList::lvBlockList) {
    // Sorts a copy: the caller gets ascending rows while BlockSelected keeps its own order.
    std::vector<int> rows = BlockSelected;
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  if (Selected >= 0) return {Selected};
  return {};
}

// Replaces the whole selection, also in the block list, and reports nothing to events_. A row
// outside the list leaves selection, focus and scroll record untouched.
void SimMainView::SelectRow(MainList list, int row) {
  if (list == MainList::lvPrograms) {
    if (row < 0 || row >= static_cast<int>(ProgramRows.size())) return;
    ProgramSelected = row;
    ShownRow[list] = row;
    FocusedList = list;
    return;
  }
  const int count = list == MainList::lvData ? static_cast<int>(RuleRows.size()) : static_cast<int>(BlockRows.size());
  if (row < 0 || row >= count) return;
  if (list == MainList::lvData) {
    Selected = row;
  } else {
    BlockSelected = {row};
  }
  ShownRow[list] = row;
  FocusedList = list;
}

int SimMainView::TrackListMenu(MainList list, const std::vector<MenuEntry>& entries) {
  ++ListMenusOpened;
  // Stored before the callback runs, so OnListMenu can already inspect it.
  LastListMenu = entries;
  return OnListMenu ? OnListMenu(list, entries) : -1;
}

bool SimMainView::SetClipboardText(const std::string& text) {
  Clipboard = text;
  return true;
}

void SimMainView::SendListInput(MainList list, ListGesture gesture) {
  if (events_ && !WindowClosed) events_->ListInput(list, gesture);
}

void SimMainView::UserSelectsPage(MainPage page) {
  // Set before the report, so a handler sees the new page. SelectPage, the core's own way in,
  // sends no PageShown.
  Page = page;
  if (events_ && !WindowClosed) events_->PageShown(page);
}

void SimMainView::SetCounterDigit(int place, int digit) {
  // As the real window: there is no such picture.
  if (place < 1 || place > 4 || digit < 0 || digit > 9) throw std::out_of_range("counter digit");
  Digits[place] = digit;
}

// Enabling a running timer changes nothing, so a new CheckIntervalMs counts only after the timer
// is switched off and on again.
void SimMainView::EnableCheckTimer(bool enabled) {
  if (enabled && timerId_ == 0) {
    timerId_ = loop_.StartTimer(CheckIntervalMs, [this] {
      if (!events_) return;
      // Measures simulated time that passes inside the handler: entering at 100 and returning at
      // 140 records 40 if no earlier tick took longer.
      const std::int64_t start = loop_.NowMs();
      events_->CheckTimer();
      ++CheckTimerTicks;
      LongestCheckTimerMs = std::max(LongestCheckTimerMs, loop_.NowMs() - start);
    });
  } else if (!enabled && timerId_ != 0) {
    loop_.StopTimer(timerId_);
    timerId_ = 0;
  }
}

void SimMainView::StartEarlyCheckTimer(int delayMs) {
  // Arming again replaces the pending timer, so at most one is outstanding and the delay starts
  // over.
  StopEarlyCheckTimer();
  earlyTimerId_ = loop_.StartTimer(delayMs, [this] {
    // Done before the event, so a timer the handler arms again survives.
    StopEarlyCheckTimer();  // one shot
    if (events_) events_->EarlyCheckTimer();
  });
}

void SimMainView::StopEarlyCheckTimer() {
  if (earlyTimerId_ != 0) loop_.StopTimer(earlyTimerId_);
  earlyTimerId_ = 0;
}

void SimMainView::ReportWindowEvent(int afterMs, WindowHandle window) {
  if (!WatchingWindowEvents) return;
  loop_.PostAfter(afterMs, [this, window] {
    // Tested again on delivery: an event still queued when watching stops is dropped.
    if (WatchingWindowEvents && events_) events_->WindowEvent(window);
  });
}

void SimMainView::ReportWindowMoved(int afterMs, WindowHandle window) {
  if (!WatchingWindowEvents) return;
  loop_.PostAfter(afterMs, [this, window] {
    if (WatchingWindowEvents && events_) events_->WindowMoved(window);
  });
}

// The state changes before the event, so a handler that calls IsShown gets true. Calling this on a
// shown window still brings it to the top.
void SimMainView::ShowMain() {
  const bool wasShown = Shown;
  Shown = true;
  Minimized = false;
  desktop_.SetVisible(handle_, true);
  desktop_.BringToTop(handle_);
  // As WM_SHOWWINDOW: only when the window becomes visible.
  if (!wasShown && events_) events_->Shown();
}

void SimMainView::MinimizeToTray() {
  const bool wasShown = Shown;
  Shown = false;
  Minimized = true;
  desktop_.SetVisible(handle_, false);
  // As WM_SHOWWINDOW: the tray hides a window that was shown.
  if (wasShown && events_) events_->Hidden();
}

void SimMainView::ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) {
  Balloons.push_back({title, text, timeoutSeconds});
}

void SimMainView::CloseWindow() {
  if (WindowClosed) return;
  // Set before Destroyed is reported, so a handler that calls CloseWindow again returns at once.
  // The handle stays valid during that report and becomes 0 only after the desktop window is gone.
  WindowClosed = true;
  if (events_) events_->Destroyed();
  EnableCheckTimer(false);
  StopEarlyCheckTimer();
  WatchingWindowEvents = false;
  desktop_.Destroy(handle_);
  handle_ = 0;
  loop_.PostQuit(0);
}

// With TrayAddFailures at 2, the first two calls fail and the third succeeds; TrayAddCalls counts
// all three.
bool SimMainView::AddTrayIcon() {
  ++TrayAddCalls;
  if (TrayAddFailures > 0) {
    --TrayAddFailures;
    TrayIcon = false;
    return false;
  }
  TrayIcon = true;
  return true;
}

// Ticks repeat until disabled, and enabling twice keeps the one timer.
void SimMainView::EnableTrayRetryTimer(bool enabled) {
  if (enabled && trayTimerId_ == 0) {
    trayTimerId_ = loop_.StartTimer(kTrayRetryMs, [this] {
      if (events_) events_->TrayRetryTimer();
    });
  } else if (!enabled && trayTimerId_ != 0) {
    loop_.StopTimer(trayTimerId_);
    trayTimerId_ = 0;
  }
}

TrayMenuItem SimMainView::TrackTrayMenu() {
  ++TrayMenusOpened;
  return OnTrayMenu ? OnTrayMenu() : TrayMenuItem::None;
}

void SimMainView::PostCloseMessage() {
  loop_.Post([this] {
    // WindowClosed is tested on delivery, so a message queued before the window closed is dropped.
    if (events_ && !WindowClosed) events_->CloseMessage();
  });
}

// With nobody listening the answer is true, which lets the session end.
bool SimMainView::SendQueryEndSession() { return events_ ? events_->QueryEndSession() : true; }

void SimMainView::SendEndSession(bool ending) {
  if (events_) events_->EndSession(ending);
}

void SimMainView::SendShowMainMessage() {
  if (events_ && !WindowClosed) events_->ShowMainMessage();
}

void SimMainView::PostTaskbarCreated() {
  loop_.Post([this] {
    if (events_ && !WindowClosed) events_->TaskbarCreated();
  });
}

void SimMainView::PostTrayEvent(TrayEvent event) {
  loop_.Post([this, event] {
    if (events_ && !WindowClosed) events_->Tray(event);
  });
}

}  // namespace quellox
