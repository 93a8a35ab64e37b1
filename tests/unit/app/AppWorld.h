// One simulated machine with Quellox on it: every port simulated, the main window
// and the rule editor wired as the real program wires them.
#pragma once

#include <memory>
#include <string>

#include "app/TFrmNewItem.h"
#include "app/TFrmQuellox.h"
#include "platform/sim/SimEditorView.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimPlatform.h"

namespace quellox::testing {

inline constexpr ProcessId kOwnPid = 100;
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

class AppWorld : public SimPlatform {
 public:
  AppWorld() {
    desktop.AddProcess(kOwnPid, {"\\Device\\HarddiskVolume2\\Program Files\\Quellox\\Quellox.exe"});
    desktop.SetDrive('C', "\\Device\\HarddiskVolume2");
  }

  SimMainView view{desktop, loop, kOwnPid};
  SimEditorView editorView{desktop, loop, kOwnPid};
  std::unique_ptr<TFrmQuellox> frm;
  TFrmNewItem* editor = nullptr;  // the app's

  // The main routine's steps: the app, its views wired to it, then its creation.
  void Start() {
    Build();
    frm->FormCreate();
    if (frm->ShowOnStart()) {
      view.ShowMain();
      frm->FormShow();
    }
  }

  // The app and its views' wiring, before creation.
  void Build() {
    frm = std::make_unique<TFrmQuellox>(platform, view, editorView);
    editor = &frm->Editor();
    view.OnCheckTimer = [this] { frm->tmrCheckTimer(); };
    view.OnEarlyCheckTimer = [this] { frm->tmrEarlyCheckTimer(); };
    view.OnWindowEvent = [this](WindowHandle window) { frm->OnWindowEvent(window); };
    view.OnRulesChanged = [this] { frm->OnRulesChangedMessage(); };
    view.OnClose = [this] { frm->FormClose(); };
    view.OnCloseMessage = [this] { frm->OnCloseMessage(); };
    view.OnQueryEndSession = [this] { return frm->OnQueryEndSession(); };
    view.OnEndSession = [this](bool ending) { frm->OnEndSession(ending); };
    view.OnTaskbarCreated = [this] { frm->OnTaskbarCreated(); };
    view.OnShowMainMessage = [this] { frm->OnShowMainMessage(); };
    view.OnTrayRetryTimer = [this] { frm->OnTrayRetryTimer(); };
    view.OnTrayEvent = [this](TrayEvent event) { frm->OnTrayEvent(event); };
    editorView.OnFocusTimer = [this] { editor->tmrFocusTimer(); };
  }

  // A machine on which Quellox has run before (no first-start steps).
  void MarkStartedBefore() {
    registry.PutRaw(RegRoot::CurrentUser, "SOFTWARE\\quellox", "FirstTimeRun", {RegType::Dword, {0, 0, 0, 0}});
  }

  void PutPublic(const std::string& lines) { files.Put("PublicData.txt", kUtf8Bom + lines); }
  void PutPrivate(const std::string& lines) { files.Put("PrivateData.txt", kUtf8Bom + lines); }
  std::string Private() const { return files.Get("PrivateData.txt").value_or("<missing>"); }
};

}  // namespace quellox::testing
