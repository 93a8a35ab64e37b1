#include "platform/win32/app/Win32EditorDialog.h"

#include <commctrl.h>

#include <vector>

#include "app/TFrmNewItem.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/app/ControlIds.h"
#include "platform/win32/app/Fonts.h"

namespace quellox {

namespace {

constexpr int kClientWidth = 477;
constexpr int kClientHeight = 265;
constexpr UINT_PTR kFocusTimerId = 2;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

RECT Bounds(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

}  // namespace

Win32EditorDialog::Win32EditorDialog(Dialogs& dialogs) : dialogs_(dialogs) {}

void Win32EditorDialog::Create(HWND owner, TFrmNewItem& editor) {
  editor_ = &editor;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, kDialogStyle, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  CreateWindowOf(WindowClass{kEditorWindowClassName, nullptr, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)},
                 WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, L"添加/修改内容", kDialogStyle, Bounds(x, y, width, height),
                 owner, nullptr);
  // Only the close box: no icon in the caption.
  ::SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, 0);
  font_ = MakeFont(L"Tahoma", 8);
  hints_.Create(Hwnd());
  BuildControls();
}

HWND Win32EditorDialog::AddControl(HWND parent, const wchar_t* className, int id, const std::wstring& text, RECT bounds,
                                   DWORD style, DWORD exStyle) {
  HWND control = CreateControl(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, bounds, parent, id);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  return control;
}

HWND Win32EditorDialog::AddStatic(HWND parent, int id, int x, int y, const std::wstring& text, bool enabled,
                                  int width) {
  // Labels size themselves to their text.
  SIZE extent{0, 13};
  {
    WindowDc dc(Hwnd());
    SelectedObject font(dc.Get(), font_.Get());
    if (!text.empty()) ::GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
  }
  HWND label = AddControl(parent, WC_STATICW, id, text,
                          Bounds(x, y, width > 0 ? width : static_cast<int>(extent.cx), static_cast<int>(extent.cy)),
                          SS_LEFT | SS_NOPREFIX);
  if (!enabled) ::EnableWindow(label, FALSE);
  return label;
}

void Win32EditorDialog::BuildControls() {
  using namespace editorid;
  group_.Create(Hwnd(), grp1, Bounds(8, 11, 353, 214), L"屏蔽窗口内容", ::GetSysColor(COLOR_BTNFACE), false,
                font_.Get());
  HWND g = group_.Hwnd();
  const DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;

  AddStatic(g, lbl1, 12, 23, L"窗口标题");
  AddStatic(g, lbl4, 253, 25, L"*表示任意");
  AddStatic(g, lbl2, 12, 53, L"窗口类名");
  AddStatic(g, lbl3, 12, 84, L"窗口大小");
  controls_[EditorControl::lbl6] = AddStatic(g, editorid::lbl6, 34, 135, L"进程名字");
  controls_[EditorControl::lbl5] = AddStatic(g, editorid::lbl5, 28, 180, L"关闭按钮相对右上角的偏移量", false);
  controls_[EditorControl::lbl7] = AddStatic(g, editorid::lbl7, 192, 181, L"X:", false);
  controls_[EditorControl::Label2] = AddStatic(g, editorid::Label2, 241, 181, L"Y:", false);

  // Created in tab order.
  controls_[EditorControl::edtCaption] =
      AddControl(g, WC_EDITW, edtCaption, L"", Bounds(72, 20, 177, 21), edit, WS_EX_CLIENTEDGE);
  controls_[EditorControl::edtClass] =
      AddControl(g, WC_EDITW, edtClass, L"", Bounds(72, 50, 177, 21), edit | ES_READONLY, WS_EX_CLIENTEDGE);
  controls_[EditorControl::edtSize] =
      AddControl(g, WC_EDITW, edtSize, L"", Bounds(72, 81, 177, 21), edit | ES_READONLY, WS_EX_CLIENTEDGE);
  HWND matchSize = AddControl(g, WC_BUTTONW, chkMatchSize, L"匹配窗口大小", Bounds(267, 104, 97, 17), check);
  ::ShowWindow(matchSize, SW_HIDE);
  ::SendMessageW(matchSize, BM_SETCHECK, BST_CHECKED, 0);
  controls_[EditorControl::chkMatchSize] = matchSize;
  controls_[EditorControl::chkMouseClk] = AddControl(
      g, WC_BUTTONW, chkMouseClk, L"模拟点击关闭按钮(专治顽固窗口,常规方法关不掉的)", Bounds(12, 157, 295, 17), check);
  controls_[EditorControl::edtProcName] =
      AddControl(g, WC_EDITW, edtProcName, L"", Bounds(86, 130, 163, 21), edit | WS_DISABLED, WS_EX_CLIENTEDGE);
  controls_[EditorControl::edtOffsetX] =
      AddControl(g, WC_EDITW, edtOffsetX, L"12", Bounds(203, 177, 33, 21), edit | WS_DISABLED, WS_EX_CLIENTEDGE);
  controls_[EditorControl::edtOffsetY] =
      AddControl(g, WC_EDITW, edtOffsetY, L"12", Bounds(252, 177, 33, 21), edit | WS_DISABLED, WS_EX_CLIENTEDGE);
  controls_[EditorControl::chkForceTerminate] = AddControl(
      g, WC_BUTTONW, chkForceTerminate, L"强制结束掉该进程，不进行窗口匹配", Bounds(12, 112, 221, 17), check);
  // A speed button: no focus, no tab stop.
  controls_[EditorControl::btnTest] =
      AddControl(g, WC_BUTTONW, btnTest, L"测试", Bounds(293, 177, 33, 21), BS_PUSHBUTTON | WS_DISABLED);

  HWND ok = AddControl(Hwnd(), WC_BUTTONW, btn1, L"确定", Bounds(136, 231, 92, 25), WS_TABSTOP | BS_PUSHBUTTON);
  panel_.Create(Hwnd(), pnl1, Bounds(378, 54, 84, 78), L"pnl1", ::GetSysColor(COLOR_BTNFACE), true);
  ::SetWindowLongPtrW(panel_.Hwnd(), GWL_STYLE, ::GetWindowLongPtrW(panel_.Hwnd(), GWL_STYLE) | WS_TABSTOP);
  focusImage_.Center = true;
  focusImage_.OnMouse = [this](UINT message) { OnFocusMouse(message); };
  focusImage_.CreateChild(panel_.Hwnd(), L"imgFocus", imgFocus, Bounds(26, 22, 32, 32), WS_VISIBLE);
  HWND upload = AddControl(Hwnd(), WC_BUTTONW, btnUploadRule, L"上报该广告", Bounds(378, 139, 84, 25),
                           WS_TABSTOP | BS_PUSHBUTTON);
  AddStatic(Hwnd(), Label1, 371, 30, L"拖动这里获取窗口");
  // The pick position labels lie behind the upload button, as in the design.
  controls_[EditorControl::lblX] = AddStatic(Hwnd(), editorid::lblX, 384, 144, L"", true, 80);
  controls_[EditorControl::lblY] = AddStatic(Hwnd(), editorid::lblY, 384, 163, L"", true, 80);
  for (EditorControl label : {EditorControl::lblX, EditorControl::lblY}) {
    ::SetWindowPos(controls_[label], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  (void)ok;
  (void)upload;

  hints_.Add(controls_[EditorControl::chkForceTerminate], L"直接强制结束进程,适用于单个进程就是广告程序的情况");
  hints_.Add(controls_[EditorControl::chkMouseClk], L"通过模拟点击的方法,关闭顽固广告");
  hints_.Add(controls_[EditorControl::btnTest], L"先使用右侧的准星选中窗口,再测试模拟点击的坐标");
  hints_.Add(panel_.Hwnd(), L"拖拽下方图标到指定广告窗口上,可自动获取窗口信息");
  hints_.Add(focusImage_.Hwnd(), L"拖动该图标选择目标窗口");
}

HWND Win32EditorDialog::ControlWindow(EditorControl control) const {
  auto found = controls_.find(control);
  return found == controls_.end() ? nullptr : found->second;
}

std::string Win32EditorDialog::Text(EditorControl control) {
  HWND window = ControlWindow(control);
  if (!window) return {};
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return ToUtf8(std::wstring_view(text.data(), static_cast<size_t>(length)));
}

void Win32EditorDialog::SetText(EditorControl control, const std::string& text) {
  if (HWND window = ControlWindow(control)) ::SetWindowTextW(window, ToUtf16(text).c_str());
}

bool Win32EditorDialog::IsChecked(EditorControl control) {
  HWND window = ControlWindow(control);
  return window && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32EditorDialog::SetChecked(EditorControl control, bool checked) {
  if (HWND window = ControlWindow(control)) {
    ::SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void Win32EditorDialog::SetEnabled(EditorControl control, bool enabled) {
  if (HWND window = ControlWindow(control)) ::EnableWindow(window, enabled);
}

bool Win32EditorDialog::IsEnabled(EditorControl control) {
  HWND window = ControlWindow(control);
  return window && ::IsWindowEnabled(window);
}

void Win32EditorDialog::ShowFocusBitmap(const std::string& bitmapResource) {
  auto& slot = bitmaps_[bitmapResource];
  if (!slot) slot = Picture::FromBitmap(ToUtf16(bitmapResource));
  focusImage_.SetPicture(slot);
  if (focusImage_.Hwnd()) ::UpdateWindow(focusImage_.Hwnd());
}

void Win32EditorDialog::EnableFocusTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    focusTimerOn_ = ::SetTimer(Hwnd(), kFocusTimerId, kFocusIntervalMs, nullptr) != 0;
  } else {
    ::KillTimer(Hwnd(), kFocusTimerId);
    focusTimerOn_ = false;
  }
}

bool Win32EditorDialog::ShowModal() {
  if (!Hwnd() || modalRunning_) return false;
  HWND owner = ::GetWindow(Hwnd(), GW_OWNER);
  modalRunning_ = true;
  modalOk_ = false;
  ::ShowWindow(Hwnd(), SW_SHOW);
  ::SetForegroundWindow(Hwnd());
  if (owner) ::EnableWindow(owner, FALSE);
  MSG msg{};
  while (modalRunning_) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: let the outer loop see the request too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    if (!Hwnd() || !::IsDialogMessageW(Hwnd(), &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  modalRunning_ = false;
  // The owner comes back before the dialog hides, so it gets the activation.
  if (owner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (Hwnd()) ::ShowWindow(Hwnd(), SW_HIDE);
  return modalOk_;
}

void Win32EditorDialog::EndModalOk() {
  modalOk_ = true;
  modalRunning_ = false;
}

void Win32EditorDialog::OnFocusMouse(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Only the left button takes the capture, so only its release is seen everywhere.
      if (message == WM_LBUTTONDOWN && !capturing_) {
        capturing_ = true;
        ::SetCapture(focusImage_.Hwnd());
      }
      Guard([](TFrmNewItem& editor) { editor.imgFocusMouseDown(); });
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Guard([](TFrmNewItem& editor) { editor.imgFocusMouseUp(); });
      if (capturing_ && message == WM_LBUTTONUP) {
        capturing_ = false;
        ::ReleaseCapture();
      }
      break;
    case WM_CAPTURECHANGED:
      if (capturing_) {
        capturing_ = false;
        Guard([](TFrmNewItem& editor) { editor.CaptureLost(); });
      }
      break;
    default:
      break;
  }
}

void Win32EditorDialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case editorid::chkForceTerminate:
      Guard([](TFrmNewItem& editor) { editor.chkForceTerminateClick(); });
      break;
    case editorid::chkMatchSize:
      Guard([](TFrmNewItem& editor) { editor.chkMatchSizeClick(); });
      break;
    case editorid::chkMouseClk:
      Guard([](TFrmNewItem& editor) { editor.chkMouseClkClick(); });
      break;
    case editorid::btnTest:
      Guard([](TFrmNewItem& editor) { editor.btnTestClick(); });
      break;
    case editorid::btn1:
      Guard([](TFrmNewItem& editor) { editor.btn1Click(); });
      break;
    case editorid::btnUploadRule:
      Guard([](TFrmNewItem& editor) { editor.btnUploadRuleClick(); });
      break;
    default:
      break;
  }
}

LRESULT Win32EditorDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kFocusTimerId) {
        Guard([](TFrmNewItem& editor) { editor.tmrFocusTimer(); });
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      if (wParam) Guard([](TFrmNewItem& editor) { editor.FormShow(); });
      break;
    case WM_CLOSE:
      // The close box ends the dialog without OK; the dialog lives on, hidden.
      modalRunning_ = false;
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(Hwnd(), message, wParam, lParam);
}

}  // namespace quellox
