#include "app/MainRoutine.h"

#include "app/TFrmQuellox.h"

namespace quellox {

bool IsSecondInstance(Platform& platform, bool hasArguments) {
  if (hasArguments) return false;
  if (platform.shell.CreateInstanceMutex(kInstanceMutexName)) return false;
  if (const WindowHandle first = platform.desktop.FindTopLevelWindowByClass(kMainWindowClass)) {
    // The user started us, so we may hand the foreground on; the first copy may not take it
    // by itself.
    if (const ProcessId owner = platform.desktop.WindowProcessId(first)) platform.desktop.AllowForeground(owner);
    // Waits until the first instance has handled it; a hung first instance costs a second, not forever.
    platform.desktop.SendMessageTimeout(first, UM_SHOWMAIN, 0, 0);
  }
  return true;
}

void StartApp(TFrmQuellox& app, MainView& view) {
  app.Errors().Guard("FormCreate", [&app] { app.FormCreate(); });
  if (app.ShowOnStart()) view.ShowMain();
}

}  // namespace quellox
