// The main routine: the real adapters, the single-instance test, then the program.

#include <memory>

#include "app/MainRoutine.h"
#include "online/WorkerHttp.h"
#include "platform/win32/adapters/CngVerifier.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/Win32Dialogs.h"
#include "platform/win32/adapters/Win32EventLoop.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/Win32Locale.h"
#include "platform/win32/adapters/Win32Registry.h"
#include "platform/win32/adapters/Win32Shell.h"
#include "platform/win32/adapters/WinHttpTransport.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/Program.h"
#include "ports/Platform.h"
#include "system/DiagnosticLog.h"
#include "system/FileNameCase.h"

namespace {

bool HasArguments() {
  int count = 0;
  quellox::UniqueLocalMemory arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
  return count > 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace quellox;
  // The diagnostic log: the debugger's output always; a file once the settings ask for it.
  DiagnosticSinks diagnostics([](std::string_view line) { ::OutputDebugStringW(ToUtf16(line).c_str()); });
  Win32Desktop desktop;
  Win32Registry registry;
  Win32FileSystem files;
  Win32Locale locale;
  UseFileNameOrder(&Win32FileNameOrder);
  Win32Shell shell;
  Win32Dialogs dialogs;
  Win32EventLoop loop;
  // Online requests run on worker threads; the window stays responsive meanwhile.
  WorkerHttp http(std::make_shared<WinHttpTransport>(), loop);
  CngVerifier verifier;
  Platform platform{desktop, registry, files, locale, http, shell, dialogs, loop, verifier};
  if (IsSecondInstance(platform, HasArguments())) return 0;
  return RunProgram(platform, [&dialogs](WindowHandle main, WindowHandle editor) { dialogs.SetOwners(main, editor); });
}
