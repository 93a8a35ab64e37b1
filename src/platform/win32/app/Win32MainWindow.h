// The real main window "TFrmQuellox": a borderless 652 x 435 skin window with its controls,
// tray icon and check timer. It shows what TFrmQuellox tells it and forwards every event
// to TFrmQuellox's handlers; it decides nothing itself.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/Dialogs.h"
#include "platform/ports/MainView.h"
#include "platform/win32/adapters/WindowEventHook.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/ChildWindow.h"
#include "platform/win32/app/GdiHandles.h"
#include "platform/win32/app/Hints.h"
#include "platform/win32/app/Picture.h"
#include "platform/win32/app/TrayIcon.h"
#include "platform/win32/app/VirtualListView.h"
#include "platform/win32/app/Window.h"

namespace quellox {

class ContainerControl;
class ImageControl;
class ImgBtnControl;
class LabelControl;
class TFrmQuellox;
class TextImageButtonControl;

inline constexpr const wchar_t* kMainWindowClassName = L"TFrmQuellox";

class Win32MainWindow final : public Window, public MainView {
 public:
  explicit Win32MainWindow(Dialogs& dialogs);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the hidden window and its controls, reporting to app from the first message
  // on; throws with the reason when one of them cannot be made. The window must be
  // destroyed before app goes away.
  void Create(TFrmQuellox& app);
  // The form base's drag switch: the form and its plain pictures, labels and panels move it.
  void SetMouseDownToMoveClient(bool on);

  // MainView.
  WindowHandle Handle() override;
  void SetRowSource(MainList list, const RowSource* source) override;
  void SetRowCount(MainList list, int count) override;
  void RowChanged(MainList list, int row) override;
  void RowDeleted(MainList list, int row) override;
  int SelectedRuleRow() override;
  void SetCounterDigit(int place, int digit) override;
  void SetControlVisible(MainControl control, bool visible) override;
  void SetControlText(MainControl control, const std::string& text) override;
  void SelectPage(MainPage page) override;
  void EnableCheckTimer(bool enabled) override;
  bool IsCheckTimerEnabled() override { return checkTimerOn_; }
  void SetCheckInterval(int milliseconds) override { checkIntervalMs_ = milliseconds; }
  void StartEarlyCheckTimer(int delayMs) override;
  void StopEarlyCheckTimer() override;
  void WatchWindowEvents(bool on) override;
  void ShowMain() override;
  void MinimizeToTray() override;
  bool IsShown() override;
  void SetWindowEnabled(bool enabled) override;
  void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) override;
  bool AddTrayIcon() override;
  void RemoveTrayIcon() override;
  void EnableTrayRetryTimer(bool enabled) override;
  TrayMenuItem TrackTrayMenu() override;
  void PostRulesChanged() override;
  void CloseWindow() override;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ShowError(const std::string& text) override { dialogs_.Error(text); }

  void CreateFonts();
  void BuildTopBar();
  void BuildRightColumn();
  void BuildBottomBar();
  void BuildPageArea();
  void BuildRulePage(HWND page);
  void BuildHistoryPage(HWND page);
  void BuildTellAdPage(HWND page);
  void BuildAboutPage(HWND page);
  void ShowPage(int index);
  void PaintBackground(HDC dc);
  void OnTrayMessage(UINT mouseMessage);
  void OnCommand(int id, int code);
  void OnNotify(const NMHDR& header);

  // Runs a handler of the app; an error it raises is shown, and the program goes on.
  template <typename Call>
  void Guard(Call&& call) {
    Guarded([&] { call(*app_); });
  }
  std::function<void()> On(void (TFrmQuellox::*handler)());

  std::shared_ptr<const Picture> Png(const std::wstring& name);
  template <typename T, typename... Args>
  T& Own(Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }
  ImageControl& AddImage(HWND parent, int id, const wchar_t* name, RECT bounds, const wchar_t* picture,
                         bool stretch = false);
  LabelControl& AddLabel(HWND parent, int id, int x, int y, const std::wstring& text, HFONT font, COLORREF color,
                         int wrapWidth = 0, int fixedHeight = 0);
  HWND ControlWindow(MainControl control) const;

  Dialogs& dialogs_;
  TFrmQuellox* app_ = nullptr;      // set before the window exists
  HWND backgroundImage_ = nullptr;  // imgMain
  HWND gridImage_ = nullptr;        // imgGrid
  UINT taskbarCreated_ = 0;
  bool checkTimerOn_ = false;
  int checkIntervalMs_ = 0;  // until the app sets one: the standard interval
  std::unique_ptr<WindowEventHook> windowEvents_;
  bool moveClient_ = false;

  std::map<std::wstring, std::shared_ptr<const Picture>> pictures_;
  std::shared_ptr<const Picture> background_;
  std::shared_ptr<const Picture> grid_;
  UniqueFont yaHei10Bold_, yaHei9_, yaHei9Bold_, yaHei9Link_, tahoma8_, tahoma8Bold_, tahoma8Link_, arial9_;
  UniqueIcon bigIcon_, smallIcon_;
  std::vector<UniqueIcon> glyphs_;
  UniqueMenu trayMenu_;

  std::vector<std::unique_ptr<ChildWindow>> controls_;
  std::array<ImageControl*, 4> digits_{};  // imgNum1 .. imgNum4
  std::map<MainControl, HWND> named_;
  std::map<MainControl, LabelControl*> labels_;
  HWND pgcMain_ = nullptr;
  std::array<ContainerControl*, 4> pages_{};
  VirtualListView& List(MainList list) { return list == MainList::lvData ? ruleList_ : blockList_; }
  VirtualListView ruleList_;   // lvData
  VirtualListView blockList_;  // lvBlockList
  TrayIcon tray_;
  Hints hints_;
};

}  // namespace quellox
