/*
 * Builds a fixed-size dialog from a table of controls and carries text, check marks and enabled
 * states between those controls and the caller. Create has to run first: it stores the editor and
 * the error report that event handling uses, and fills the control set in which the accessors look
 * up their windows. Input goes from a window message or a control's handler through Guard to a
 * method of EditorViewEvents. ShowModal runs its own message loop until modalRunning_ turns false,
 * then hides the window instead of destroying it, so the same dialog can be shown again.
 */
#include "platform/win32/app/Win32EditorDialog.h"

#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Check.h"
#include "platform/win32/app/ControlIds.h"
#include "platform/win32/app/ImageControl.h"

namespace quellox {

namespace {

// WM_TIMER carries only this id in wParam, so the two timers of the window need different values.
constexpr UINT_PTR kFocusTimerId = 2;
constexpr UINT_PTR kPreviewTimerId = 3;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr Color kFace = SystemColor(COLOR_BTNFACE);

using editorid::Form;
using enum ControlKind;

// Each row of the .def file becomes one ControlRow; the empty wide literal in front of the
// stringized name makes the whole name wide, so btn1 gives L"btn1".
const ControlRow<EditorViewEvents> kControls[] = {
#define QUELLOX_CONTROL(name, parent, ...) {editorid::name, L"" #name, editorid::parent, __VA_ARGS__},
#include "platform/win32/app/EditorControls.def"
#undef QUELLOX_CONTROL
};

}  // namespace

void Win32EditorDialog::Create(HWND owner, EditorViewEvents& editor, ErrorReport& errors) {
  editor_ = &editor;
  errors_ = &errors;
  // The constants give the client area, and the call below grows it by the frame and caption. Left
  // and top turn negative, so the size is a difference: with 3 pixels on either side, 480 - (-3) =
  // 483 wide.
  RECT frame{0, 0, kEditorWidth, kEditorHeight};
  ::AdjustWindowRectEx(&frame, kDialogStyle, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centred in the work area, whose origin is not 0 when a taskbar sits at the left or top. A 483
  // wide dialog in a work area from 0 to 1920 starts at 718.
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  CreateWindowOf(WindowClass{kEditorWindowClassName, nullptr, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)},
                 WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, ToUtf16(kEditorCaption).c_str(), kDialogStyle,
                 RECT{x, y, x + width, y + height}, owner, nullptr);
  // Only the close box: no icon in the caption.
  ::SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, 0);
  controls_.Begin(Hwnd(), FontName::Tahoma8);
  // A row without a handler gets an empty function, not a wrapper that would call through a null
  // member pointer.
  for (const auto& row : kControls) controls_.Make(row.Spec, row.Handler ? On(row.Handler) : nullptr);
  controls_.Finish();
  focusImage_ = controls_.Object<ImageControl>(editorid::imgFocus);
  focusImage_->OnMouse = [this](UINT message) { OnFocusMouse(message); };
}

std::function<void()> Win32EditorDialog::On(void (EditorViewEvents::*handler)()) {
  return [this, handler] { Guard([handler](EditorViewEvents& editor) { (editor.*handler)(); }); };
}

std::string Win32EditorDialog::Text(EditorControl control) {
  HWND window = ControlWindow(control);
  if (!window) return {};
  if (controls_.KindOf(ViewOf(control)) == ControlKind::ListBox) {
    std::string lines;
    const LRESULT count = ::SendMessageW(window, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // A negative length is LB_ERR; the item is skipped, as it would make a nonsense buffer size
      // below.
      const LRESULT length = ::SendMessageW(window, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length < 0) continue;
      // LB_GETTEXT also writes a terminating null, so the buffer has one character more, cut off
      // again afterwards.
      std::wstring item(static_cast<size_t>(length) + 1, L'\0');
      ::SendMessageW(window, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<size_t>(length));
      if (i > 0) lines += "\r\n";
      lines += ToUtf8(item);
    }
    return lines;
  }
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  // The length actually copied counts, not the one asked for before, which Windows allows to be
  // larger than the text.
  return ToUtf8(std::wstring_view(text.data(), static_cast<size_t>(length)));
}

void Win32EditorDialog::SetText(EditorControl control, const std::string& text) {
  HWND window = ControlWindow(control);
  if (!window) return;
  if (controls_.KindOf(ViewOf(control)) != ControlKind::ListBox) {
    ::SetWindowTextW(window, ToUtf16(text).c_str());
    // Windows' screen readers name the list by the label before it; Wine's read the list's
    // own window text, so it carries the same words.
    if (control == EditorControl::lblMatchCount) {
      if (HWND list = ControlWindow(EditorControl::lstMatches)) ::SetWindowTextW(list, ToUtf16(text).c_str());
    }
    return;
  }
  // A list takes the text a line an item.
  ::SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(window, LB_RESETCONTENT, 0, 0);
  // Undoes the joining in Text: "a\r\n\r\nb" gives the items "a", "" and "b". A line break at the
  // very end adds no empty item, and an empty text leaves the list empty.
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::wstring line = ToUtf16(rest.substr(0, end));
    ::SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  ::SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(window, nullptr, TRUE);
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
  // Each bitmap is loaded at its first use and kept under its resource name; a slot still null is
  // tried again at the next call.
  auto& slot = bitmaps_[bitmapResource];
  if (!slot) slot = Picture::FromBitmap(ToUtf16(bitmapResource));
  if (!focusImage_) return;
  focusImage_->SetPicture(slot);
  ::UpdateWindow(focusImage_->Hwnd());
}

void Win32EditorDialog::EnableFocusTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    // Enabling a running timer does not add a second one: SetTimer with the same window and id
    // replaces it and starts the interval afresh.
    focusTimerOn_ = LogIfFailed(::SetTimer(Hwnd(), kFocusTimerId, kFocusIntervalMs, nullptr) != 0, "SetTimer");
  } else {
    ::KillTimer(Hwnd(), kFocusTimerId);
    focusTimerOn_ = false;
  }
}

void Win32EditorDialog::EnablePreviewTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    LogIfFailed(::SetTimer(Hwnd(), kPreviewTimerId, kPreviewIntervalMs, nullptr) != 0, "SetTimer");
  } else {
    ::KillTimer(Hwnd(), kPreviewTimerId);
  }
}

bool Win32EditorDialog::ShowModal() {
  // A nested call is refused, since it would reset modalOk_ under the loop already running.
  if (!Hwnd() || modalRunning_) return false;
  HWND owner = ::GetWindow(Hwnd(), GW_OWNER);
  // Set before ShowWindow, which runs FormShow by way of WM_SHOWWINDOW. If EndModalOk is called
  // from there, its flags stand and the loop below is skipped.
  modalRunning_ = true;
  modalOk_ = false;
  ::ShowWindow(Hwnd(), SW_SHOW);
  ::SetForegroundWindow(Hwnd());
  if (owner) ::EnableWindow(owner, FALSE);
  MSG msg{};
  while (modalRunning_) {
    // No window filter: the owner and the other windows of this thread go on painting and getting
    // their timers while the dialog is up.
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: let the outer loop see the request too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    // A handler may have destroyed the dialog during the loop, so the handle is checked anew for
    // each message.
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
  // Only this path sets the result to true; the close box and Escape leave the false that
  // ShowModal began with.
  modalOk_ = true;
  modalRunning_ = false;
  // The loop returns once the handler that got here has; one of ours may still run below
  // it (an upload waiting for its answer). The user sees the dialog go now, and the owner
  // comes back first, so it gets the activation.
  if (!Hwnd()) return;
  HWND owner = ::GetWindow(Hwnd(), GW_OWNER);
  if (owner) ::EnableWindow(owner, TRUE);
  ::ShowWindow(Hwnd(), SW_HIDE);
}

void Win32EditorDialog::OnFocusMouse(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Only the left button takes the capture, so only its release is seen everywhere.
      if (message == WM_LBUTTONDOWN && !capturing_) {
        capturing_ = true;
        ::SetCapture(focusImage_->Hwnd());
      }
      Guard([](EditorViewEvents& editor) { editor.imgFocusMouseDown(); });
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Guard([](EditorViewEvents& editor) { editor.imgFocusMouseUp(); });
      if (capturing_ && message == WM_LBUTTONUP) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with the flag
        // still set, an ordinary release would also be reported as CaptureLost.
        capturing_ = false;
        ::ReleaseCapture();
      }
      break;
    case WM_CAPTURECHANGED:
      if (capturing_) {
        capturing_ = false;
        Guard([](EditorViewEvents& editor) { editor.CaptureLost(); });
      }
      break;
    default:
      break;
  }
}

LRESULT Win32EditorDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case DM_GETDEFID:
      // IsDialogMessageW asks which button Enter presses: 确定.
      return MAKELRESULT(editorid::btn1, DC_HASDEFID);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:  // Enter, where no default button was named
          controls_.Command(editorid::btn1, BN_CLICKED);
          return 0;
        case IDCANCEL:  // Escape: as the close box
          modalRunning_ = false;
          return 0;
        default:
          // Tested before the control table, so edit changes end here. SetText on a single-line
          // edit raises EN_CHANGE too, so FieldsChanged can run inside a SetText call.
          if (HIWORD(wParam) == EN_CHANGE) {
            Guard([](EditorViewEvents& editor) { editor.FieldsChanged(); });
            return 0;
          }
          controls_.Command(LOWORD(wParam), HIWORD(wParam));
          return 0;
      }
    case WM_TIMER:
      if (wParam == kFocusTimerId) {
        Guard([](EditorViewEvents& editor) { editor.tmrFocusTimer(); });
        return 0;
      }
      if (wParam == kPreviewTimerId) {
        Guard([](EditorViewEvents& editor) { editor.tmrPreviewTimer(); });
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      if (wParam) Guard([](EditorViewEvents& editor) { editor.FormShow(); });
      break;
    case WM_CLOSE:
      // The close box ends the dialog without OK; the dialog lives on, hidden.
      modalRunning_ = false;
      // Returning here keeps the message from DefWindowProcW, which would destroy the window.
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(Hwnd(), message, wParam, lParam);
}

}  // namespace quellox
