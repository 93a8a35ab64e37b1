// quellox_popup.exe: opens top-level windows for the Windows tests to find, close, click
// and kill. Each --window starts a window; the options after it describe that window.
//
//   quellox_popup.exe [--out FILE] [--hang-ms N] --window [options] [--window [options]]...
//     --caption TEXT      window text (default: none)
//     --class NAME        window class (default QuelloxPopup)
//     --size WxH          outer size in pixels (default 400x300)
//     --pos X,Y           outer top-left in screen coordinates (default 100,100)
//     --hidden            created without being shown
//     --borderless        WS_POPUP: no caption bar, the whole window is client area
//     --behaviour B       normal        closes on WM_CLOSE
//                         ignore-close  WM_CLOSE does nothing
//                         hang          sleeps --hang-ms (default 3000) inside WM_CLOSE, then stays
//                         slow-close    sleeps --hang-ms inside WM_CLOSE, then closes (a busy program)
//                         hide-on-close WM_CLOSE hides the window
//                         click-close   WM_CLOSE does nothing; a left press within 6 px of
//                                       (right - 12, top + 12) destroys the window
//     --child TEXT        a push button child with this text (repeatable)
//     --rename-every MS   sets its caption to TEXT and a counter every MS ms (a clock, a
//                         progress caption)
//
// Once every window exists, FILE receives (UTF-8, written whole in one rename):
//   pid <process id>
//   window <index> <handle>        one per --window, in order
//   child <index> <handle>         one per --child, after its window
// The process ends when its last window is destroyed. Started without any option (as a
// restart through the shell does) it opens one window captioned "quellox_popup".
//
//   quellox_popup.exe --life N --caption TEXT --out FILE [--seed S] [--burst]
// measures pop-up life: N times, after a random pause of 150..510 ms (any phase of a
// 360 ms timer), shows a 400x300 window with that caption and waits until it is gone
// (hidden or being destroyed, as its window procedure sees it; at most 3 s). FILE receives
// one line per pop-up: the time from ShowWindow until it was gone in ms, or "timeout".
// With --burst the pop-ups come in groups of 2 or 3, each 0..150 ms after the one before
// (whether or not that one is gone yet); the random pause comes before each group.
//
//   quellox_popup.exe --poll-ms MS --out FILE
// the least a poller does: every MS ms lists the top-level windows (EnumWindows, one call)
// and reads each one's caption, nothing else. FILE receives "pid <id>" once it runs.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

enum class Behaviour { Normal, IgnoreClose, Hang, SlowClose, HideOnClose, ClickClose };

struct WindowSpec {
  std::wstring Caption;
  std::wstring ClassName = L"QuelloxPopup";
  int Width = 400;
  int Height = 300;
  int X = 100;
  int Y = 100;
  bool Hidden = false;
  bool Borderless = false;
  bool Resizable = false;
  bool Owned = false;
  HWND Handle = nullptr;
  Behaviour Reaction = Behaviour::Normal;
  std::vector<std::wstring> Children;
  UINT RenameEveryMs = 0;
  unsigned Renames = 0;
};

constexpr int kCloseSpotFromRight = 12;
constexpr int kCloseSpotFromTop = 12;
constexpr int kCloseSpotRadius = 6;

int gLiveWindows = 0;
DWORD gHangMs = 3000;

bool InCloseSpot(HWND window, POINT screen) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) {
    return false;
  }
  const int dx = screen.x - (rect.right - kCloseSpotFromRight);
  const int dy = screen.y - (rect.top + kCloseSpotFromTop);
  return dx >= -kCloseSpotRadius && dx <= kCloseSpotRadius && dy >= -kCloseSpotRadius && dy <= kCloseSpotRadius;
}

LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  const auto* spec = reinterpret_cast<const WindowSpec*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const Behaviour reaction = spec != nullptr ? spec->Reaction : Behaviour::Normal;
  switch (message) {
    case WM_TIMER:
      if (spec != nullptr && spec->RenameEveryMs != 0) {
        auto* renamed = reinterpret_cast<WindowSpec*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const std::wstring caption = renamed->Caption + L" " + std::to_wstring(++renamed->Renames);
        SetWindowTextW(window, caption.c_str());
        return 0;
      }
      break;
    case WM_CLOSE:
      switch (reaction) {
        case Behaviour::Normal:
          break;
        case Behaviour::IgnoreClose:
        case Behaviour::ClickClose:
          return 0;
        case Behaviour::Hang:
          Sleep(gHangMs);
          return 0;
        case Behaviour::SlowClose:
          Sleep(gHangMs);
          break;
        case Behaviour::HideOnClose:
          ShowWindow(window, SW_HIDE);
          return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (reaction == Behaviour::ClickClose) {
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (message == WM_LBUTTONDOWN) {
          ClientToScreen(window, &point);
        }
        if (InCloseSpot(window, point)) {
          DestroyWindow(window);
          return 0;
        }
      }
      break;
    case WM_DESTROY:
      if (--gLiveWindows == 0) {
        PostQuitMessage(0);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool ParsePair(const wchar_t* text, wchar_t separator, int& first, int& second) {
  wchar_t* end = nullptr;
  first = static_cast<int>(std::wcstol(text, &end, 10));
  if (end == text || *end != separator) {
    return false;
  }
  const wchar_t* rest = end + 1;
  second = static_cast<int>(std::wcstol(rest, &end, 10));
  return end != rest && *end == L'\0';
}

bool ParseBehaviour(const std::wstring& text, Behaviour& reaction) {
  static const struct {
    const wchar_t* Name;
    Behaviour Value;
  } kNames[] = {{L"normal", Behaviour::Normal},
                {L"ignore-close", Behaviour::IgnoreClose},
                {L"hang", Behaviour::Hang},
                {L"slow-close", Behaviour::SlowClose},
                {L"hide-on-close", Behaviour::HideOnClose},
                {L"click-close", Behaviour::ClickClose}};
  for (const auto& entry : kNames) {
    if (text == entry.Name) {
      reaction = entry.Value;
      return true;
    }
  }
  return false;
}

struct Options {
  std::wstring OutFile;
  std::vector<std::unique_ptr<WindowSpec>> Windows;  // stable addresses: the windows point at them
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  if (argc <= 1) {
    options.Windows.push_back(std::make_unique<WindowSpec>());
    options.Windows.back()->Caption = L"quellox_popup";
    return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option == L"--window") {
      options.Windows.push_back(std::make_unique<WindowSpec>());
      continue;
    }
    if (option == L"--hidden" || option == L"--borderless") {
      if (options.Windows.empty()) {
        return false;
      }
      (option == L"--hidden" ? options.Windows.back()->Hidden : options.Windows.back()->Borderless) = true;
      continue;
    }
    // A program's main window (sizing border), and a window owned by the one before it.
    if (option == L"--resizable" || option == L"--owned") {
      if (options.Windows.empty() || (option == L"--owned" && options.Windows.size() < 2)) {
        return false;
      }
      (option == L"--resizable" ? options.Windows.back()->Resizable : options.Windows.back()->Owned) = true;
      continue;
    }
    if (i + 1 >= argc) {
      return false;
    }
    const wchar_t* value = argv[++i];
    if (option == L"--out") {
      options.OutFile = value;
      continue;
    }
    if (option == L"--hang-ms") {
      gHangMs = static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
      continue;
    }
    if (options.Windows.empty()) {
      return false;
    }
    WindowSpec& spec = *options.Windows.back();
    if (option == L"--caption") {
      spec.Caption = value;
    } else if (option == L"--class") {
      spec.ClassName = value;
    } else if (option == L"--size") {
      if (!ParsePair(value, L'x', spec.Width, spec.Height)) return false;
    } else if (option == L"--pos") {
      if (!ParsePair(value, L',', spec.X, spec.Y)) return false;
    } else if (option == L"--behaviour") {
      if (!ParseBehaviour(value, spec.Reaction)) return false;
    } else if (option == L"--child") {
      spec.Children.push_back(value);
    } else if (option == L"--rename-every") {
      spec.RenameEveryMs = static_cast<UINT>(std::wcstoul(value, nullptr, 10));
    } else {
      return false;
    }
  }
  return !options.Windows.empty();
}

// Written to a side file and renamed, so a reader never sees half of it.
bool WriteReport(const std::wstring& path, const std::string& report) {
  const std::wstring temp = path + L".part";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == report.size() && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

constexpr int kLifePauseMinMs = 150;
constexpr int kLifePauseSpanMs = 360;
constexpr DWORD kLifeTimeoutMs = 3000;
constexpr int kBurstGapSpanMs = 150;

double NowMs() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Handles messages until done() or the time is up; false on time-out.
template <typename Done>
bool PumpUntil(double deadlineMs, Done done) {
  while (!done()) {
    const double left = deadlineMs - NowMs();
    if (left <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// When each life pop-up left the screen: hidden, or destroyed without being hidden first.
// Windows hides a window at the start of DestroyWindow; the rest of the destruction (under
// Wine some 30 ms of bookkeeping) happens off screen and is not the pop-up's life.
struct LifePopup {
  HWND Window = nullptr;
  double ShownMs = 0;
  double GoneMs = 0;
};
std::vector<LifePopup> gLifePopups;

LRESULT CALLBACK LifePopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool hidden =
      message == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) != 0;
  if (hidden || message == WM_DESTROY) {
    for (LifePopup& popup : gLifePopups) {
      if (popup.Window == window && popup.GoneMs == 0) popup.GoneMs = NowMs();
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int MeasurePopupLife(HINSTANCE instance, int count, const std::wstring& caption, const std::wstring& outFile,
                     unsigned seed, bool burst) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = LifePopupProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"QuelloxLifePopup";
  if (RegisterClassExW(&windowClass) == 0) return 3;
  std::uint32_t random = seed != 0 ? seed : 1;
  const auto next = [&random](std::uint32_t span) {
    random = random * 1664525u + 1013904223u;
    return static_cast<int>((random >> 8) % span);
  };
  std::string report;
  for (int done = 0; done < count;) {
    PumpUntil(NowMs() + kLifePauseMinMs + next(kLifePauseSpanMs), [] { return false; });
    const int group = burst ? std::min(2 + next(2), count - done) : 1;
    gLifePopups.assign(static_cast<std::size_t>(group), LifePopup{});
    for (int i = 0; i < group; ++i) {
      if (i > 0) PumpUntil(NowMs() + next(kBurstGapSpanMs + 1), [] { return false; });
      LifePopup& popup = gLifePopups[static_cast<std::size_t>(i)];
      popup.Window =
          CreateWindowExW(0, windowClass.lpszClassName, caption.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                          100 + 20 * i, 100 + 20 * i, 400, 300, nullptr, nullptr, instance, nullptr);
      if (popup.Window == nullptr) return 4;
      popup.ShownMs = NowMs();
      ShowWindow(popup.Window, SW_SHOWNORMAL);
    }
    const auto allGone = [] {
      for (const LifePopup& popup : gLifePopups) {
        if (popup.GoneMs == 0) return false;
      }
      return true;
    };
    PumpUntil(gLifePopups.back().ShownMs + kLifeTimeoutMs, allGone);
    for (const LifePopup& popup : gLifePopups) {
      if (IsWindow(popup.Window)) DestroyWindow(popup.Window);
      report += popup.GoneMs != 0 ? std::to_string(popup.GoneMs - popup.ShownMs) + "\n" : std::string("timeout\n");
    }
    done += group;
  }
  return WriteReport(outFile, report) ? 0 : 5;
}

// The reference poller: per round one listing and one caption read per window.
std::vector<HWND> gPolled;

BOOL CALLBACK CollectWindow(HWND window, LPARAM) {
  gPolled.push_back(window);
  return TRUE;
}

int RunPoller(UINT intervalMs, const std::wstring& outFile) {
  if (SetTimer(nullptr, 0, intervalMs, nullptr) == 0) return 3;
  if (!WriteReport(outFile, "pid " + std::to_string(GetCurrentProcessId()) + "\n")) return 5;
  wchar_t caption[256];
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != WM_TIMER) continue;
    gPolled.clear();
    EnumWindows(CollectWindow, 0);
    for (HWND window : gPolled) GetWindowTextW(window, caption, 256);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv != nullptr && argc >= 7 && std::wstring(argv[1]) == L"--life") {
    const int count = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    const std::wstring caption = std::wstring(argv[3]) == L"--caption" ? argv[4] : L"";
    const std::wstring out = std::wstring(argv[5]) == L"--out" ? argv[6] : L"";
    const unsigned seed =
        argc >= 9 && std::wstring(argv[7]) == L"--seed" ? static_cast<unsigned>(std::wcstoul(argv[8], nullptr, 10)) : 1;
    const bool burst = argc >= 10 && std::wstring(argv[9]) == L"--burst";
    LocalFree(argv);
    if (count <= 0 || caption.empty() || out.empty()) return 2;
    return MeasurePopupLife(instance, count, caption, out, seed, burst);
  }
  if (argv != nullptr && argc >= 5 && std::wstring(argv[1]) == L"--poll-ms" && std::wstring(argv[3]) == L"--out") {
    const auto intervalMs = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    const std::wstring out = argv[4];
    LocalFree(argv);
    if (intervalMs == 0) return 2;
    return RunPoller(intervalMs, out);
  }
  Options options;
  const bool parsed = argv != nullptr && ParseOptions(argc, argv, options);
  LocalFree(argv);
  if (!parsed) {
    return 2;
  }

  std::set<std::wstring> registered;
  std::string report = "pid " + std::to_string(GetCurrentProcessId()) + "\n";
  for (std::size_t index = 0; index < options.Windows.size(); ++index) {
    WindowSpec& spec = *options.Windows[index];
    if (registered.insert(spec.ClassName).second) {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = PopupProc;
      windowClass.hInstance = instance;
      windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
      windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      windowClass.lpszClassName = spec.ClassName.c_str();
      if (RegisterClassExW(&windowClass) == 0) {
        return 3;
      }
    }
    DWORD style = spec.Borderless ? WS_POPUP : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
    if (spec.Resizable) style = WS_OVERLAPPEDWINDOW;
    if (!spec.Hidden) {
      style |= WS_VISIBLE;
    }
    HWND owner = spec.Owned ? options.Windows[index - 1]->Handle : nullptr;
    HWND window = CreateWindowExW(0, spec.ClassName.c_str(), spec.Caption.c_str(), style, spec.X, spec.Y, spec.Width,
                                  spec.Height, owner, nullptr, instance, &spec);
    if (window == nullptr) {
      return 4;
    }
    spec.Handle = window;
    ++gLiveWindows;
    if (spec.RenameEveryMs != 0) SetTimer(window, 1, spec.RenameEveryMs, nullptr);
    report += "window " + std::to_string(index) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + "\n";
    for (std::size_t child = 0; child < spec.Children.size(); ++child) {
      HWND button = CreateWindowExW(0, L"BUTTON", spec.Children[child].c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                    10, 40 + static_cast<int>(child) * 30, 100, 24, window, nullptr, instance, nullptr);
      report +=
          "child " + std::to_string(child) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(button)) + "\n";
    }
  }
  if (!options.OutFile.empty() && !WriteReport(options.OutFile, report)) {
    return 5;
  }

  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
