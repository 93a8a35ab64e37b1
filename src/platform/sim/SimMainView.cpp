#include "platform/sim/SimMainView.h"

namespace quellox {

namespace {
constexpr int kTrayRetryMs = 2000;
}  // namespace

SimMainView::SimMainView(SimDesktop& desktop, SimEventLoop& loop, ProcessId ownPid) : desktop_(desktop), loop_(loop) {
  SimWindowOptions options;
  options.Caption = "Quellox v3.0";
  options.ClassName = "TFrmQuellox";
  options.Bounds = Rect{314, 182, 966, 617};
  options.Visible = false;
  options.Process = ownPid;
  options.OnClose = CloseReaction::Ignore;  // closing hides it to the tray
  handle_ = desktop_.AddWindow(options);
}

std::string SimMainView::CounterText() const {
  std::string text;
  for (int place = 4; place >= 1; --place) text += Digits[place] < 0 ? '?' : static_cast<char>('0' + Digits[place]);
  return text;
}

void SimMainView::AddRuleRow(const std::string& number, const std::string& caption, const std::string& className,
                             const std::string& sizeText, bool isPublic) {
  RuleRows.push_back({number, caption, className, sizeText, isPublic ? "是" : "否"});
}

void SimMainView::SetRuleRowTexts(int row, const std::string& caption, const std::string& className,
                                  const std::string& sizeText) {
  if (row < 0 || row >= static_cast<int>(RuleRows.size())) return;
  SimRuleRow& target = RuleRows[static_cast<std::size_t>(row)];
  target.Caption = caption;
  target.ClassName = className;
  target.SizeText = sizeText;
}

void SimMainView::DeleteRuleRow(int row) {
  if (row < 0 || row >= static_cast<int>(RuleRows.size())) return;
  RuleRows.erase(RuleRows.begin() + row);
  if (Selected >= static_cast<int>(RuleRows.size())) Selected = -1;
}

void SimMainView::ClearRuleRows() {
  RuleRows.clear();
  Selected = -1;
}

void SimMainView::AddBlockRow(const std::string& number, const std::string& caption, const std::string& processName,
                              const std::string& timeText) {
  BlockRows.push_back({number, caption, processName, timeText});
}

void SimMainView::SetCounterDigit(int place, int digit) {
  if (place >= 1 && place <= 4) Digits[place] = digit;
}

void SimMainView::EnableCheckTimer(bool enabled) {
  if (enabled && timerId_ == 0) {
    timerId_ = loop_.StartTimer(CheckIntervalMs, [this] {
      if (OnCheckTimer) OnCheckTimer();
    });
  } else if (!enabled && timerId_ != 0) {
    loop_.StopTimer(timerId_);
    timerId_ = 0;
  }
}

void SimMainView::StartEarlyCheckTimer(int delayMs) {
  StopEarlyCheckTimer();
  earlyTimerId_ = loop_.StartTimer(delayMs, [this] {
    StopEarlyCheckTimer();  // one shot
    if (OnEarlyCheckTimer) OnEarlyCheckTimer();
  });
}

void SimMainView::StopEarlyCheckTimer() {
  if (earlyTimerId_ != 0) loop_.StopTimer(earlyTimerId_);
  earlyTimerId_ = 0;
}

void SimMainView::ReportWindowEvent(int afterMs) {
  if (!WatchingWindowEvents) return;
  loop_.PostAfter(afterMs, [this] {
    if (WatchingWindowEvents && OnWindowEvent) OnWindowEvent();
  });
}

void SimMainView::ShowMain() {
  Shown = true;
  Minimized = false;
  desktop_.SetVisible(handle_, true);
  desktop_.BringToTop(handle_);
}

void SimMainView::MinimizeToTray() {
  Shown = false;
  Minimized = true;
  desktop_.SetVisible(handle_, false);
}

void SimMainView::ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) {
  Balloons.push_back({title, text, timeoutSeconds});
}

void SimMainView::PostRulesChanged() {
  ++PostedRulesChanged;
  // As on Windows, a message posted to a window that is gone by then is dropped.
  loop_.Post([this] {
    if (OnRulesChanged && !WindowClosed) OnRulesChanged();
  });
}

void SimMainView::CloseWindow() {
  if (WindowClosed) return;
  WindowClosed = true;
  if (OnClose) OnClose();
  EnableCheckTimer(false);
  StopEarlyCheckTimer();
  WatchingWindowEvents = false;
  desktop_.Destroy(handle_);
  handle_ = 0;
  loop_.PostQuit(0);
}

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

void SimMainView::EnableTrayRetryTimer(bool enabled) {
  if (enabled && trayTimerId_ == 0) {
    trayTimerId_ = loop_.StartTimer(kTrayRetryMs, [this] {
      if (OnTrayRetryTimer) OnTrayRetryTimer();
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
    if (OnCloseMessage && !WindowClosed) OnCloseMessage();
  });
}

bool SimMainView::SendQueryEndSession() { return OnQueryEndSession ? OnQueryEndSession() : true; }

void SimMainView::SendEndSession(bool ending) {
  if (OnEndSession) OnEndSession(ending);
}

void SimMainView::PostTaskbarCreated() {
  loop_.Post([this] {
    if (OnTaskbarCreated && !WindowClosed) OnTaskbarCreated();
  });
}

void SimMainView::PostTrayEvent(TrayEvent event) {
  loop_.Post([this, event] {
    if (OnTrayEvent && !WindowClosed) OnTrayEvent(event);
  });
}

}  // namespace quellox
